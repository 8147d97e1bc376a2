// The built-in application configuration: identity, the window "main", the updater's entry,
// the default icon, the capability set and the embedded pages.
#pragma once

#include <string>

#include "common/result.h"
#include "shell/app_config.h"

namespace varnek::config {

// Fails only when a fixed URL or window pattern of the capability set is malformed.
Result<shell::AppConfig> build_app_context();

// The web service's base URL of this build (the end-to-end builds have their own).
std::string web_base_url();

// The update public key: base64 of the two-line minisign public-key file. The product's is the
// build setting VARNEK_UPDATE_PUBKEY_FILE; the end-to-end builds trust the tests' own key.
std::string update_public_key();

// major.minor.patch: the project's version (an end-to-end build of a newer release has its own).
std::string app_version();

shell::WindowDefinition main_window_definition();

// Granted to the four windows, for the local pages and the two remote patterns of base.
shell::CapabilitySet capability_set(const std::string& base);

shell::Icon default_icon();

}  // namespace varnek::config
