// The built-in configuration the shell is built from (identity, the "main" window, the
// updater entry, the default icon, the capability set and the embedded pages).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window.h"

namespace varnek::shell {

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 8 bits per channel
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the two-line minisign public-key file
  std::string windows_install_mode;
};

// One embedded frontend file: brotli-compressed bytes as stored in the executable.
struct Asset {
  std::string_view path;  // "/index.html", "/assets/settings-1a2b.js", ...
  std::string_view content_type;
  std::string_view brotli;
};

// The granted commands and where they may be called from.
struct CapabilitySet {
  std::vector<std::string> windows;
  std::vector<std::string> remote_patterns;  // URL patterns, in order
  bool local = true;
  std::vector<std::string> commands;  // full "plugin:area|cmd" names and the bare system names
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::string authors;
  std::string web_base_url;
  WindowDefinition main_window;
  UpdaterConfig updater;
  Icon default_icon;
  CapabilitySet capabilities;
  const Asset* assets = nullptr;
  std::size_t asset_count = 0;
  std::vector<std::string_view> script_hashes;  // CSP hashes: main, polyfill, settings
};

}  // namespace varnek::shell
