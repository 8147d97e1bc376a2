// The self-update facility: checks the configured endpoints for a newer version and installs it
// by handing the verified installer over to a program of its own that outlives this process.
#pragma once

#include <memory>

#include "common/result.h"
#include "shell/app_config.h"
#include "shell/facilities.h"

namespace varnek::shell::updater {

// The argument that runs an installer in its passive mode (progress shown, no questions asked).
inline constexpr const char* kPassiveInstallArgument = "/P";

// An updater for the application, or why there is none (no endpoint, an unreadable key or
// application version).
Result<std::unique_ptr<Updater>> make_self_updater(const AppConfig& config);

}  // namespace varnek::shell::updater
