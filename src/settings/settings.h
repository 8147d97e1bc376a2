// The persisted settings: one record, live as the application's managed state under a mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "settings/last_read.h"
#include "settings/rcon_profile.h"

namespace varnek::settings {

// Keys in declaration order: the order of the file, of the array form and of replies.
struct Settings {
  bool click_through = false;
  double opacity = 1.0;
  bool autostart = false;
  std::string auto_pin_log_path;
  std::string auto_pin_log_regex = R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))";
  std::string hotkey_toggle = "Ctrl+M";
  std::string hotkey_click_through = "Ctrl+Shift+M";
  std::string hotkey_minimap_toggle = "Ctrl+N";
  std::string hotkey_minimap_click_through = "Ctrl+Shift+N";
  bool minimap_visible = false;
  bool minimap_click_through = false;
  std::string tracking_source = "log";
  std::string rcon_host;
  std::uint16_t rcon_port = 8881;
  std::string rcon_password;
  std::string rcon_player_name;
  std::vector<RconProfile> rcon_profiles;
  std::string hotkey_screenshot_capture = "F8";
  std::string hotkey_locate = "Ctrl+Shift+L";
  bool death_markers_enabled = true;
  bool streamer_mode = false;
  std::string overlay_discord_id;
  std::string overlay_map_id;

  bool operator==(const Settings&) const = default;
};

// The managed state: the one Settings value, what the read of its file left for the saves to
// keep, and the mutex that guards both.
struct ManagedSettings {
  std::mutex mutex;
  Settings value;
  LastRead last_read;
};

Settings default_settings();
Settings clone_settings(const Settings& settings);

}  // namespace varnek::settings
