// How to reach a game server's log folder.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace varnek::srvfs
