#include "shell/page_commands.h"

#include <string>

namespace varnek::shell {
namespace {

constexpr std::string_view kPrefix = "plugin:";

bool unsupported_area(std::string_view area) {
  return area == "image" || area == "menu" || area == "resources" || area == "tray" ||
         area == "webview";
}

}  // namespace

bool is_page_command_name(std::string_view name) {
  return name.starts_with(kPrefix);
}

bool run_page_command(InvokeCall& call) {
  std::string_view rest = std::string_view(call.name).substr(kPrefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view area = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  if (area == "app") return run_app_command(command, call);
  if (area == "event") return run_event_command(command, call);
  if (area == "window") return run_window_command(command, call);
  if (area == "path") return run_path_command(command, call);
  if (area == "autostart" || area == "dialog" || area == "updater")
    return run_facility_command(area, command, call);
  if (unsupported_area(area)) {
    call.reply.reject(call.name + " is not supported by this shell");
    return true;
  }
  return false;
}

}  // namespace varnek::shell
