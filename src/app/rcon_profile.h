// A saved game server: its RCON endpoint and the access to its log folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "srvfs/srvfs_config.h"

namespace varnek::app {

struct RconProfile {
  std::string id;
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::string password;
  srvfs::SrvFsConfig srvfs;
  bool operator==(const RconProfile&) const = default;
};

std::vector<RconProfile> clone_rcon_profile_list(const std::vector<RconProfile>& list);

// The first profile whose id equals the given text byte for byte, or nullptr.
const RconProfile* find_profile(const std::vector<RconProfile>& list, std::string_view id);

}  // namespace varnek::app
