// plugin:app|* — the application's identity, from the built-in configuration.
#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/page_commands.h"

namespace varnek::shell {

bool run_app_command(std::string_view command, InvokeCall& call) {
  const AppConfig& config = call.app->config();
  auto text = [&](const std::string& value) { call.reply.resolve(nlohmann::json(value).dump()); };
  if (command == "version") {
    text(config.version);
  } else if (command == "name") {
    text(config.product_name);
  } else if (command == "identifier") {
    text(config.identifier);
  } else if (command == "shell_version") {
    text(std::string(kShellVersion));
  } else if (command == "bundle_type") {
    // This build is not installed from a bundle of a known kind.
    call.reply.resolve("null");
  } else if (command == "register_listener" || command == "remove_listener") {
    return reject(call, call.name + " is not supported by this shell");
  } else {
    return false;
  }
  return true;
}

}  // namespace varnek::shell
