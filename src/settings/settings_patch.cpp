#include "settings/settings_patch.h"

#include <array>

#include "common/json_record.h"

namespace varnek::settings {

namespace {

using json::Field;
using json::Json;
using json::Missing;

#define VARNEK_PATCH_FIELD(key, reader)                                                            \
  Field<SettingsPatch> {                                                                           \
#key, [](const Json& v,                                                                        \
             SettingsPatch&                                                                        \
                 p) { return json::assign(json::read_nullable(v, reader), p.key); },               \
                                                                                  Missing::        \
                                                                                      FailsInArray \
  }

const std::array<Field<SettingsPatch>, 17> kFields = {{
    VARNEK_PATCH_FIELD(click_through, json::read_bool),
    VARNEK_PATCH_FIELD(opacity, json::read_f64),
    VARNEK_PATCH_FIELD(autostart, json::read_bool),
    VARNEK_PATCH_FIELD(auto_pin_log_path, json::read_string),
    VARNEK_PATCH_FIELD(auto_pin_log_regex, json::read_string),
    VARNEK_PATCH_FIELD(hotkey_toggle, json::read_string),
    VARNEK_PATCH_FIELD(hotkey_click_through, json::read_string),
    VARNEK_PATCH_FIELD(hotkey_minimap_toggle, json::read_string),
    VARNEK_PATCH_FIELD(hotkey_minimap_click_through, json::read_string),
    VARNEK_PATCH_FIELD(tracking_source, json::read_string),
    VARNEK_PATCH_FIELD(rcon_host, json::read_string),
    VARNEK_PATCH_FIELD(rcon_port, json::read_u16),
    VARNEK_PATCH_FIELD(rcon_password, json::read_string),
    VARNEK_PATCH_FIELD(rcon_player_name, json::read_string),
    VARNEK_PATCH_FIELD(hotkey_locate, json::read_string),
    VARNEK_PATCH_FIELD(death_markers_enabled, json::read_bool),
    VARNEK_PATCH_FIELD(streamer_mode, json::read_bool),
}};

#undef VARNEK_PATCH_FIELD

}  // namespace

Result<SettingsPatch> deserialize_settings_patch(const nlohmann::json& value) {
  return json::read_record(value, "SettingsPatch", kFields, SettingsPatch{});
}

}  // namespace varnek::settings
