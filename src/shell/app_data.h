// The application-data folder: the user's roaming application-data folder joined with the
// application identifier. It holds "settings.json", "hotkeys.log", "install-audit.log" and
// the folders "captures" and "web" (the web views' stored data). The application's cache folder
// is the user's cache folder joined with the identifier the same way.
#pragma once

#include <filesystem>

#include "common/result.h"
#include "shell/app.h"
#include "shell/app_config.h"

namespace varnek::shell {

// Resolve the folders without creating them; fail only when the base folder cannot be resolved.
Result<std::filesystem::path> app_data_dir(const App& app);
Result<std::filesystem::path> app_data_dir(const AppConfig& config);
Result<std::filesystem::path> app_cache_dir(const AppConfig& config);

}  // namespace varnek::shell
