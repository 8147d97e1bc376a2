// The embedded frontend, generated at build time from the Vite output: every file
// brotli-compressed, and the content-security-policy hashes of the three scripts in the order
// main script, module-preload polyfill, settings script.
#pragma once

#include <cstddef>
#include <string_view>

#include "shell/app_config.h"

extern const varnek::shell::Asset kFrontendAssets[];
extern const std::size_t kFrontendAssetCount;
extern const std::string_view kFrontendScriptHashes[3];
