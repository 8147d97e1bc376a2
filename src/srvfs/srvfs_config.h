// How to reach a game server's log folder, and its JSON forms.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "common/result.h"

namespace varnek::srvfs {

enum class SrvFsProtocol { Local, Ftp, Ftps, Sftp };

struct SrvFsConfig {
  SrvFsProtocol protocol = SrvFsProtocol::Local;
  std::string log_dir;
  std::string host;
  std::uint16_t port = 0;  // 0: the protocol's default
  std::string user;
  std::string password;
  bool operator==(const SrvFsConfig&) const = default;
};

// "local", "ftp", "ftps", "sftp"
std::string_view protocol_name(SrvFsProtocol protocol);
// Exactly one of the four names, lower case.
std::optional<SrvFsProtocol> srvfs_protocol_from_name(std::string_view name);

// Reads a configuration from a JSON value: an object (every key optional) or an array of up to
// six values in key order. The protocol is its name, or an object {"<name>": null}.
Result<SrvFsConfig> srvfs_config_from_value(const nlohmann::json& value);

// Always an object with the six keys in order, the protocol as its name. The caller tells what
// stands in the password field: the password as held, or a form stored in its place.
void write_srvfs_config(json::JsonWriter& writer, const SrvFsConfig& config,
                        std::string_view password);

}  // namespace varnek::srvfs
