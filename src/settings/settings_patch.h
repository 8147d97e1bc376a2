// The argument of update_settings: 17 keys of Settings, each optional.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/result.h"

namespace varnek::settings {

// Keys in their order: the order of the array form and of the merge.
struct SettingsPatch {
  std::optional<bool> click_through;
  std::optional<double> opacity;
  std::optional<bool> autostart;
  std::optional<std::string> auto_pin_log_path;
  std::optional<std::string> auto_pin_log_regex;
  std::optional<std::string> hotkey_toggle;
  std::optional<std::string> hotkey_click_through;
  std::optional<std::string> hotkey_minimap_toggle;
  std::optional<std::string> hotkey_minimap_click_through;
  std::optional<std::string> tracking_source;
  std::optional<std::string> rcon_host;
  std::optional<std::uint16_t> rcon_port;
  std::optional<std::string> rcon_password;
  std::optional<std::string> rcon_player_name;
  std::optional<std::string> hotkey_locate;
  std::optional<bool> death_markers_enabled;
  std::optional<bool> streamer_mode;

  bool operator==(const SettingsPatch&) const = default;
};

// An object (a missing key or null: absent; other keys ignored) or an array of exactly 17
// values, each of which may be null. The error text is the JSON reader's.
Result<SettingsPatch> deserialize_settings_patch(const nlohmann::json& value);

}  // namespace varnek::settings
