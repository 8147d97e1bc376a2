#include "app_context.h"

#include "frontend_assets.h"
#include "shell/capability.h"

namespace varnek::config {

shell::WindowDefinition main_window_definition() {
  shell::WindowDefinition d;
  d.label = "main";
  d.url = {shell::WindowUrl::Kind::Embedded, "index.html"};
  d.title = "varnek_map";
  d.width = 1024;
  d.height = 720;
  d.min_width = 480;
  d.min_height = 360;
  d.resizable = false;
  d.maximizable = true;
  d.minimizable = true;
  d.closable = true;
  d.decorations = false;
  d.transparent = true;
  d.always_on_top = true;
  d.skip_taskbar = false;
  d.shadow = false;
  d.visible = false;
  d.focus = true;
  return d;
}

Result<shell::AppConfig> build_app_context() {
  shell::AppConfig config;
  config.product_name = "varnek_map overlay";
  config.version = app_version();
  config.identifier = "com.varnek.overlay";
  config.package_name = "varnek-overlay";
  config.description = "varnek_map in-game overlay";
  config.authors = "";
  config.web_base_url = web_base_url();
  config.main_window = main_window_definition();
  config.updater.endpoints = {config.web_base_url + "/downloads/latest.json"};
  config.updater.pubkey = update_public_key();
  config.updater.windows_install_mode = "passive";
  config.default_icon = default_icon();
  config.capabilities = capability_set(config.web_base_url);
  // The same check the shell makes when it builds its command authority, made here so that a
  // malformed pattern stops the start with the configuration's error.
  if (auto authority = shell::CommandAuthority::build(config.capabilities); !authority)
    return std::move(authority).take_error();
  config.assets = kFrontendAssets;
  config.asset_count = kFrontendAssetCount;
  config.script_hashes.assign(std::begin(kFrontendScriptHashes), std::end(kFrontendScriptHashes));
  return config;
}

}  // namespace varnek::config
