// The four windows: "main" (from the configuration), and "minimap", "settings" and
// "rcon-admin", built on demand; their show/hide and click-through toggles, and the script
// that tells a page whether it is visible. Every operation runs on the main thread, reports
// nothing and drops the failure of each window step.
#pragma once

#include <string>

#include "shell/app.h"

namespace varnek::app {

// The web service's base URL, as built into the configuration.
std::string web_base_url(const shell::App& app);
// The base URL with every trailing "/" removed, ready for a path.
std::string web_base_without_slash(const shell::App& app);

shell::WindowDefinition minimap_window_definition(const shell::App& app);
shell::WindowDefinition settings_window_definition();
shell::WindowDefinition rcon_admin_window_definition(const shell::App& app);

// The page-visibility script for the state, byte for byte as the pages expect it.
std::string page_visibility_script(bool visible);
inline constexpr const char* kMinimapReloadScript =
    "if(window.location.pathname==='/overlay/minimap'){window.location.reload()}";

void set_page_visibility(shell::Window& window, bool visible);
void apply_click_through(const shell::AppHandle& app, bool on);
void apply_minimap_click_through(const shell::AppHandle& app, bool on);
void toggle_overlay(const shell::AppHandle& app);
void toggle_click_through(const shell::AppHandle& app);
void toggle_minimap(const shell::AppHandle& app);
void toggle_minimap_click_through(const shell::AppHandle& app);
void hide_minimap(const shell::AppHandle& app);
void show_settings_window(const shell::AppHandle& app);
void show_rcon_admin_window(const shell::AppHandle& app);

}  // namespace varnek::app
