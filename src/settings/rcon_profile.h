// A saved game server: its RCON endpoint and the access to its log folder.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"
#include "settings/password_fields.h"
#include "srvfs/srvfs_config.h"

namespace varnek::settings {

struct RconProfile {
  std::string id;
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::string password;
  srvfs::SrvFsConfig srvfs;
  bool operator==(const RconProfile&) const = default;
};

// One profile: an object (id, name, host, port, password required; srvfs optional, never null)
// or an array of five or six values in that order.
Result<RconProfile> rcon_profile_from_value(const nlohmann::json& value);
// The value of rcon_profiles: an array of profiles.
Result<std::vector<RconProfile>> deserialize_rcon_profile_list(const nlohmann::json& value);

// Compact JSON of a list, passwords as held (plain in replies).
std::string serialize_rcon_profile_list(const std::vector<RconProfile>& list);
// Each profile's password, then its srvfs's, as the next of passwords.
void write_rcon_profile_list(json::JsonWriter& writer, const std::vector<RconProfile>& list,
                             PasswordFields& passwords);

std::vector<RconProfile> clone_rcon_profile_list(const std::vector<RconProfile>& list);

// The first profile whose id equals the given text byte for byte, or nullptr.
const RconProfile* find_profile(const std::vector<RconProfile>& list, std::string_view id);

}  // namespace varnek::settings
