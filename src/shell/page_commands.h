// The shell's own page commands, "plugin:{area}|{command}": app, event, window, path and the
// facilities autostart, dialog and updater. Granted areas that no page of this system uses
// (image, menu, resources, tray, webview) answer that this shell does not support them.
#pragma once

#include <string>
#include <string_view>

#include "shell/invoke.h"

namespace varnek::shell {

inline constexpr std::string_view kShellVersion = "1.0.0";

// Rejects the call; true, as the command was handled.
inline bool reject(InvokeCall& call, std::string text) {
  call.reply.reject(std::move(text));
  return true;
}

bool is_page_command_name(std::string_view name);

// False when the name is not a page command of this shell.
bool run_page_command(InvokeCall& call);

// One area's commands; command is the part after "|". False when the area has no such command.
bool run_app_command(std::string_view command, InvokeCall& call);
bool run_event_command(std::string_view command, InvokeCall& call);
bool run_window_command(std::string_view command, InvokeCall& call);
bool run_path_command(std::string_view command, InvokeCall& call);
bool run_facility_command(std::string_view area, std::string_view command, InvokeCall& call);

}  // namespace varnek::shell
