// The one web context that every window's web view shares: it serves the embedded pages on the
// shell's own origin (varnek://localhost/) from the built-in asset table, and keeps what the
// pages store in the folders "web" of the application's data and cache folders, for the user
// alone (0700).
#pragma once

#include <webkit2/webkit2.h>

#include "shell/app_config.h"

namespace varnek::shell::desktop {

// Main thread only. The configuration's asset table must outlive the context.
WebKitWebContext* create_web_context(const AppConfig& config);

}  // namespace varnek::shell::desktop
