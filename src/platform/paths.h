// The per-user base folders that the system keeps its files under.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace varnek::platform {

// The roaming application-data base folder: $XDG_DATA_HOME, else $HOME/.local/share. Only
// absolute paths count; fails when neither gives one.
Result<std::filesystem::path> roaming_data_dir();

// The per-user configuration base folder: $XDG_CONFIG_HOME, else $HOME/.config, by the same rule.
Result<std::filesystem::path> user_config_dir();

// The per-user base folder for caches: $XDG_CACHE_HOME, else $HOME/.cache, by the same rule.
Result<std::filesystem::path> user_cache_dir();

// Creates folder and those of its parents that are missing, each for the user alone (mode
// 0700): the system's folders hold the user's servers, names and keys. Folders that exist are
// left as they are. Errors name the folder that could not be made.
Status create_private_folder(const std::filesystem::path& folder);

}  // namespace varnek::platform
