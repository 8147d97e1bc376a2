// The JSON form of Settings: all 23 keys in declaration order, as an object or an array.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/json_write.h"
#include "common/result.h"
#include "settings/password_fields.h"
#include "settings/settings.h"

namespace varnek::settings {

// Every key optional (a missing one takes its default); an array holds at most 23 values in key
// order. Passwords come out as they are stored in the value.
Result<Settings> settings_from_value(const nlohmann::json& value);

// Each password is written as the next of passwords, in this order: rcon_password, then each
// profile's password and its srvfs's. The settings file hands over their stored forms.
void write_settings(json::JsonWriter& writer, const Settings& settings, PasswordFields& passwords);

// The reply form: compact, passwords in plain text.
std::string settings_to_json_compact(const Settings& settings);

}  // namespace varnek::settings
