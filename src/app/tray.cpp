#include "app/tray.h"

#include <string>
#include <utility>

#include "app/windows.h"
#include "platform/process.h"

namespace varnek::app {

void set_tray_tooltip(shell::TrayIcon& tray) {
  tray.tooltip = std::string(kTrayTooltip);
}

Status build_tray(const shell::AppHandle& app, const settings::Settings& loaded) {
  const std::pair<std::string, std::string> items[] = {
      {"toggle", "Show / Hide  (" + loaded.hotkey_toggle + ")"},
      {"click_through", "Toggle click-through  (" + loaded.hotkey_click_through + ")"},
      {"settings", "Settings\xE2\x80\xA6"},
      {"rcon_admin", "Open RCON Admin\xE2\x80\xA6"},
      {"updates", "Check for updates\xE2\x80\xA6"},
      {"quit", "Quit"},
  };
  shell::TrayIcon tray;
  for (const auto& [id, text] : items) {
    auto item = app->new_menu_item(id, text);
    if (!item) return std::move(item).take_error();
    tray.menu.push_back(std::move(item).value());
  }
  const shell::Icon& icon = app->config().default_icon;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.empty()) {
    platform::fatal_exit("default window icon is required for tray");
  }
  tray.icon = icon;
  set_tray_tooltip(tray);
  tray.on_menu_event = [](const shell::AppHandle& handle, const std::string& id) {
    on_menu_event(handle, id);
  };
  return app->create_tray(std::move(tray));
}

void on_menu_event(const shell::AppHandle& app, std::string_view id) {
  if (id == "quit") {
    app->exit(0);
  } else if (id == "toggle") {
    toggle_overlay(app);
  } else if (id == "updates" || id == "settings") {
    // The update check lives in the settings page.
    show_settings_window(app);
  } else if (id == "rcon_admin") {
    show_rcon_admin_window(app);
  } else if (id == "mini_toggle") {
    toggle_minimap(app);
  } else if (id == "click_through") {
    toggle_click_through(app);
  } else if (id == "mini_click_through") {
    toggle_minimap_click_through(app);
  }
}

}  // namespace varnek::app
