// The tray icon and its menu: the windows and toggles, and the way out of the program.
#pragma once

#include <string_view>

#include "common/result.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace varnek::app {

inline constexpr std::string_view kTrayTooltip = "varnek_map overlay  (Ctrl+M)";

// The tooltip is fixed, whatever hotkey_toggle holds.
void set_tray_tooltip(shell::TrayIcon& tray);

// Builds the six items (the first two labelled with the hotkey texts as loaded), the menu and
// the icon. The first error is returned; a missing default icon ends the process.
Status build_tray(const shell::AppHandle& app, const settings::Settings& loaded);

// Runs the action of a menu id (exact comparison); unknown ids are ignored.
void on_menu_event(const shell::AppHandle& app, std::string_view id);

}  // namespace varnek::app
