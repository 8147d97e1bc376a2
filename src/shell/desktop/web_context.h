// The one web context that every window's web view shares: it serves the embedded pages on the
// shell's own origin (varnek://localhost/) from the built-in asset table.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "shell/app_config.h"

namespace varnek::shell::desktop {

// Main thread only. The table must outlive the context (it is part of the configuration).
WebKitWebContext* create_web_context(std::span<const Asset> assets);

}  // namespace varnek::shell::desktop
