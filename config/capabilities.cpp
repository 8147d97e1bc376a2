// The one capability of this application: which windows and pages may call which commands.
#include <string_view>

#include "app_context.h"

namespace varnek::config {
namespace {

struct Area {
  std::string_view area;
  std::initializer_list<std::string_view> commands;
};

// The core areas' default sets, then what is granted beyond them.
const Area kGranted[] = {
    {"app",
     {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
      "shell_version"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "is_checked",
      "set_checked",
      "set_icon"}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
    {"webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
      "title", "theme", "current_monitor", "primary_monitor", "monitor_from_point",
      "available_monitors", "cursor_position", "is_always_on_top", "internal_toggle_maximize",
      // acting
      "show", "hide", "close", "minimize", "set_focus", "set_position", "set_size",
      "set_always_on_top", "set_decorations", "set_ignore_cursor_events", "start_dragging"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"dialog", {"open"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

constexpr std::string_view kSystemCommands[] = {
    "start_overlay_login",   "update_settings",
    "validate_log_file",     "test_rcon",
    "save_rcon_profile",     "delete_rcon_profile",
    "admin_rcon_send",       "send_key_to_scum",
    "srvfs_test_connection", "srvfs_list_logs",
    "srvfs_tail_log",        "trigger_screenshot_capture",
    "set_overlay_session",   "open_rcon_admin_window",
    "hide_minimap_cmd",      "srvfs_autodetect_log_dir",
    "install_update",        "open_settings",
    "pick_log_file",         "get_settings",
    "get_click_through",     "check_for_updates",
    "get_install_audit",     "list_rcon_profiles",
    "srvfs_pick_log_dir",
};

}  // namespace

shell::CapabilitySet capability_set(const std::string& base) {
  shell::CapabilitySet set;
  set.windows = {"main", "minimap", "rcon-admin", "settings"};
  set.local = true;
  set.remote_patterns = {base, base + "/*"};
  for (const Area& area : kGranted)
    for (std::string_view command : area.commands)
      set.commands.push_back("plugin:" + std::string(area.area) + "|" + std::string(command));
  for (std::string_view command : kSystemCommands) set.commands.emplace_back(command);
  return set;
}

}  // namespace varnek::config
