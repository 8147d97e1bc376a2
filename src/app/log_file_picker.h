// The page command that lets the user choose the game client's log file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/facilities.h"
#include "shell/invoke.h"

namespace varnek::app {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Where the dialog opens: the game's log folder under LOCALAPPDATA when it exists, else
// USERPROFILE, else HOME, else the dialog's own default.
std::optional<std::filesystem::path> log_picker_start_dir(const EnvLookup& env);

// The dialog: log and text files first, then all files.
shell::DialogOptions log_picker_options(std::optional<std::filesystem::path> start_dir);

// Task: answers the chosen local file's path, or null (cancelled, or not a local path).
void pick_log_file(shell::InvokeCall& call);

}  // namespace varnek::app
