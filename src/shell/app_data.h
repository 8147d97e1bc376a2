// The application-data folder: the user's roaming application-data folder joined with the
// application identifier. It holds "settings.json", "hotkeys.log", "install-audit.log" and
// the folder "captures".
#pragma once

#include <filesystem>

#include "common/result.h"
#include "shell/app.h"

namespace varnek::shell {

// Resolves the folder without creating it; fails only when the base folder cannot be resolved.
Result<std::filesystem::path> app_data_dir(const App& app);

}  // namespace varnek::shell
