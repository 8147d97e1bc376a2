// A headless application with the system's dispatcher and saved server profiles, for the
// server log-file commands.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/invoke_handler.h"
#include "settings/settings.h"
#include "shell/headless/headless_app.h"
#include "srvfs/srvfs_config.h"

namespace varnek::testing {

// A log file's text as the game writes it: UTF-16LE, here of ASCII text.
inline std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

inline settings::RconProfile srvfs_profile(std::string id, srvfs::SrvFsConfig config) {
  settings::RconProfile profile;
  profile.id = std::move(id);
  profile.name = "server " + profile.id;
  profile.host = "127.0.0.1";
  profile.port = 8881;
  profile.srvfs = std::move(config);
  return profile;
}

inline std::shared_ptr<shell::HeadlessApp> srvfs_app(std::vector<settings::RconProfile> profiles) {
  auto settings = std::make_shared<settings::ManagedSettings>();
  settings->value = settings::default_settings();
  settings->value.rcon_profiles = std::move(profiles);
  shell::AppBuilder builder;
  builder.invoke_handler = app::invoke_handler;
  builder.manage(settings);
  shell::AppConfig config;
  config.identifier = "com.varnek.overlay";
  config.main_window.label = "main";
  return shell::build_headless(std::move(builder), std::move(config));
}

}  // namespace varnek::testing
