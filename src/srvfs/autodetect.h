// Finding the dedicated server's log folder under the usual Steam library locations.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnek::srvfs {

// The value of an environment variable, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
EnvLookup process_env();

// Up to 17 candidates, in the order they are tried: under ProgramFiles(x86), under
// ProgramFiles, then under Steam, SteamLibrary and Games\Steam on each of the drives C: to G:.
std::vector<std::filesystem::path> server_log_dir_candidates(const EnvLookup& env);

// The first candidate that exists (a file of that name counts too); never fails.
std::optional<std::filesystem::path> autodetect_server_log_dir(const EnvLookup& env);

}  // namespace varnek::srvfs
