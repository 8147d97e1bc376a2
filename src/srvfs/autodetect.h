// Finding the dedicated server's log folder in the Steam libraries.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace varnek::srvfs {

// The candidates in the order they are tried: SCUM Server's log folder under steamapps/common
// of each library.
std::vector<std::filesystem::path> server_log_dir_candidates(
    const std::vector<std::filesystem::path>& libraries);

// The first candidate in the platform's Steam libraries that exists (a file of that name
// counts too); never fails.
std::optional<std::filesystem::path> autodetect_server_log_dir();

}  // namespace varnek::srvfs
