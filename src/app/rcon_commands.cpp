#include "app/rcon_commands.h"

#include <mutex>
#include <optional>
#include <string>

#include "app/command_args.h"
#include "common/json_write.h"
#include "rcon/exchange.h"
#include "settings/rcon_profile.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace varnek::app {

namespace {

void reply_with(shell::InvokeCall& call, const Result<std::string>& answer) {
  if (!answer) return call.reply.reject(answer.error());
  std::string json;
  json::append_string(json, *answer);
  call.reply.resolve(std::move(json));
}

}  // namespace

void test_rcon(shell::InvokeCall& call) {
  auto host = arg_text(call, "host");
  if (!host) return call.reply.reject(host.error());
  auto port = arg_u16(call, "port");
  if (!port) return call.reply.reject(port.error());
  auto password = arg_text(call, "password");
  if (!password) return call.reply.reject(password.error());
  auto player_name = arg_text(call, "playerName");
  if (!player_name) return call.reply.reject(player_name.error());
  auto command = arg_optional_text(call, "command");
  if (!command) return call.reply.reject(command.error());

  const rcon::RconConfig config{std::move(host).value(), std::move(password).value(),
                                std::move(player_name).value(), *port};
  reply_with(call, rcon::rcon_run_command(config, command->value_or("")));
}

void admin_rcon_send(shell::InvokeCall& call) {
  auto profile_id = arg_text(call, "profileId");
  if (!profile_id) return call.reply.reject(profile_id.error());
  auto command = arg_text(call, "command");
  if (!command) return call.reply.reject(command.error());

  std::optional<settings::RconProfile> profile;
  {
    auto& managed = call.app->state<settings::ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    if (const settings::RconProfile* found =
            settings::find_profile(managed.value.rcon_profiles, *profile_id)) {
      profile = *found;
    }
  }
  if (!profile) return call.reply.reject("profile " + *profile_id + " not found");

  const rcon::RconConfig config{profile->host, profile->password, "", profile->port};
  reply_with(call, rcon::rcon_run_command(config, *command));
}

}  // namespace varnek::app
