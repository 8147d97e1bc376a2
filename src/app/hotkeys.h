// The six global hotkeys: from setting text to shortcut, their registration at start-up and the
// handler the global-shortcut facility calls for every press and release.
#pragma once

#include <optional>
#include <string_view>

#include "settings/settings.h"
#include "shell/app.h"
#include "shell/facilities.h"
#include "shell/shortcut.h"

namespace varnek::app {

// Each parses the setting text, or its setting's default text when that fails.
std::optional<shell::Shortcut> parse_hotkey_toggle_or_default(std::string_view text);
std::optional<shell::Shortcut> parse_hotkey_click_through_or_default(std::string_view text);
std::optional<shell::Shortcut> parse_hotkey_minimap_toggle_or_default(std::string_view text);
std::optional<shell::Shortcut> parse_hotkey_minimap_click_through_or_default(std::string_view text);
std::optional<shell::Shortcut> parse_hotkey_screenshot_capture_or_default(std::string_view text);
std::optional<shell::Shortcut> parse_hotkey_locate_or_default(std::string_view text);

// Registers the shortcut and records the outcome in "hotkeys.log"; never fails.
void register_hotkey(const shell::AppHandle& app, std::string_view label,
                     std::string_view setting_text, const shell::Shortcut& shortcut);

// The start-up registration: toggle, click_through, screenshot_capture and locate, in that
// order. The minimap hotkeys wait until update_settings registers them.
void register_startup_hotkeys(const shell::AppHandle& app, const settings::Settings& settings);

// The global-shortcut facility's handler; only presses act.
void on_shortcut(const shell::AppHandle& app, const shell::Shortcut& shortcut,
                 shell::ShortcutState state);

// The body of the thread a screenshot press starts.
void screenshot_hotkey_thread(shell::AppHandle app);

}  // namespace varnek::app
