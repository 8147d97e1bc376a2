#include "settings/settings_json.h"

#include <array>

#include "common/json_record.h"

namespace varnek::settings {

namespace {

using json::Field;
using json::Json;

Status read_profiles(const Json& value, Settings& settings) {
  return json::assign(deserialize_rcon_profile_list(value), settings.rcon_profiles);
}

// One reader per key, in declaration order; the member each one fills is named in the lambda.
#define VARNEK_SETTINGS_FIELD(key, reader)                                          \
  Field<Settings> {                                                                 \
#key, [](const Json& v, Settings& s) { return json::assign(reader(v), s.key); } \
  }

const std::array<Field<Settings>, 23> kFields = {{
    VARNEK_SETTINGS_FIELD(click_through, json::read_bool),
    VARNEK_SETTINGS_FIELD(opacity, json::read_f64),
    VARNEK_SETTINGS_FIELD(autostart, json::read_bool),
    VARNEK_SETTINGS_FIELD(auto_pin_log_path, json::read_string),
    VARNEK_SETTINGS_FIELD(auto_pin_log_regex, json::read_string),
    VARNEK_SETTINGS_FIELD(hotkey_toggle, json::read_string),
    VARNEK_SETTINGS_FIELD(hotkey_click_through, json::read_string),
    VARNEK_SETTINGS_FIELD(hotkey_minimap_toggle, json::read_string),
    VARNEK_SETTINGS_FIELD(hotkey_minimap_click_through, json::read_string),
    VARNEK_SETTINGS_FIELD(minimap_visible, json::read_bool),
    VARNEK_SETTINGS_FIELD(minimap_click_through, json::read_bool),
    VARNEK_SETTINGS_FIELD(tracking_source, json::read_string),
    VARNEK_SETTINGS_FIELD(rcon_host, json::read_string),
    VARNEK_SETTINGS_FIELD(rcon_port, json::read_u16),
    VARNEK_SETTINGS_FIELD(rcon_password, json::read_string),
    VARNEK_SETTINGS_FIELD(rcon_player_name, json::read_string),
    Field<Settings>{"rcon_profiles", read_profiles},
    VARNEK_SETTINGS_FIELD(hotkey_screenshot_capture, json::read_string),
    VARNEK_SETTINGS_FIELD(hotkey_locate, json::read_string),
    VARNEK_SETTINGS_FIELD(death_markers_enabled, json::read_bool),
    VARNEK_SETTINGS_FIELD(streamer_mode, json::read_bool),
    VARNEK_SETTINGS_FIELD(overlay_discord_id, json::read_string),
    VARNEK_SETTINGS_FIELD(overlay_map_id, json::read_string),
}};

#undef VARNEK_SETTINGS_FIELD

}  // namespace

Result<Settings> settings_from_value(const nlohmann::json& value) {
  return json::read_record(value, "Settings", kFields, default_settings());
}

void write_settings(json::JsonWriter& writer, const Settings& s, PasswordFields& passwords) {
  writer.begin_object();
  writer.key("click_through").boolean(s.click_through);
  writer.key("opacity").number(s.opacity);
  writer.key("autostart").boolean(s.autostart);
  writer.key("auto_pin_log_path").string(s.auto_pin_log_path);
  writer.key("auto_pin_log_regex").string(s.auto_pin_log_regex);
  writer.key("hotkey_toggle").string(s.hotkey_toggle);
  writer.key("hotkey_click_through").string(s.hotkey_click_through);
  writer.key("hotkey_minimap_toggle").string(s.hotkey_minimap_toggle);
  writer.key("hotkey_minimap_click_through").string(s.hotkey_minimap_click_through);
  writer.key("minimap_visible").boolean(s.minimap_visible);
  writer.key("minimap_click_through").boolean(s.minimap_click_through);
  writer.key("tracking_source").string(s.tracking_source);
  writer.key("rcon_host").string(s.rcon_host);
  writer.key("rcon_port").unsigned_integer(s.rcon_port);
  writer.key("rcon_password").string(passwords.next(s.rcon_password));
  writer.key("rcon_player_name").string(s.rcon_player_name);
  writer.key("rcon_profiles");
  write_rcon_profile_list(writer, s.rcon_profiles, passwords);
  writer.key("hotkey_screenshot_capture").string(s.hotkey_screenshot_capture);
  writer.key("hotkey_locate").string(s.hotkey_locate);
  writer.key("death_markers_enabled").boolean(s.death_markers_enabled);
  writer.key("streamer_mode").boolean(s.streamer_mode);
  writer.key("overlay_discord_id").string(s.overlay_discord_id);
  writer.key("overlay_map_id").string(s.overlay_map_id);
  writer.end_object();
}

std::string settings_to_json_compact(const Settings& settings) {
  json::JsonWriter writer;
  PasswordFields as_held;
  write_settings(writer, settings, as_held);
  return writer.take();
}

}  // namespace varnek::settings
