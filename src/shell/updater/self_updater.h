// The self-update facility: checks the configured endpoints for a newer version and installs it
// by handing the verified installer over to a program of its own that outlives this process.
// The application's restart after an install waits for the installer to end (see
// platform::spawn_installer); an installer that ended with status 0 loses its signature file, so
// that no later start runs it again.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "common/minisign.h"
#include "common/result.h"
#include "shell/app_config.h"
#include "shell/facilities.h"

namespace varnek::shell::updater {

// The argument that runs an installer in its passive mode (progress shown, no questions asked).
inline constexpr const char* kPassiveInstallArgument = "/P";

// An updater for the application, or why there is none (no endpoint, an unreadable key or
// application version).
Result<std::unique_ptr<Updater>> make_self_updater(const AppConfig& config);

// The update key as the configuration carries it: base64 of the whole public-key file.
Result<MinisignPublicKey> decode_update_key(std::string_view base64_pub_file);

// The downloaded package verifies against the text of its minisign signature file.
Status verify_update_package(const std::filesystem::path& package, std::string_view signature,
                             const MinisignPublicKey& key);

}  // namespace varnek::shell::updater
