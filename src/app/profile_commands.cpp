#include "app/profile_commands.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "app/command_args.h"
#include "app/windows.h"
#include "death_detector/death_detector.h"
#include "settings/rcon_profile.h"
#include "settings/settings_change.h"
#include "shell/app.h"

namespace varnek::app {

namespace {

// Saves a change of the profiles and answers the list after it, or why it was refused or could
// not be saved.
void answer_saved_profiles(shell::InvokeCall& call, Result<settings::SettingsChange>& change) {
  if (!change) return call.reply.reject(change.error());
  if (Status saved = settings::save_change(*call.app, *change); !saved) {
    return call.reply.reject(saved.error());
  }
  call.reply.resolve(settings::serialize_rcon_profile_list(change->record.rcon_profiles));
}

}  // namespace

void list_rcon_profiles(shell::InvokeCall& call) {
  auto& managed = call.app->state<settings::ManagedSettings>();
  std::vector<settings::RconProfile> copy;
  {
    std::lock_guard lock(managed.mutex);
    copy = settings::clone_rcon_profile_list(managed.value.rcon_profiles);
  }
  call.reply.resolve(settings::serialize_rcon_profile_list(copy));
}

void save_rcon_profile(shell::InvokeCall& call) {
  auto value = arg_value(call, "profile");
  if (!value) return call.reply.reject(value.error());
  auto profile = settings::rcon_profile_from_value(**value);
  if (!profile) return call.reply.reject(invalid_args(call, "profile", profile.error()));

  Result<settings::SettingsChange> change =
      settings::change_settings(*call.app, [&](settings::Settings& s) {
        auto& list = s.rcon_profiles;
        auto same = std::find_if(list.begin(), list.end(), [&](const settings::RconProfile& p) {
          return p.id == profile->id;
        });
        if (same != list.end()) {
          *same = std::move(profile).value();
        } else {
          list.push_back(std::move(profile).value());
        }
      });
  answer_saved_profiles(call, change);
}

void delete_rcon_profile(shell::InvokeCall& call) {
  auto id = arg_text(call, "id");
  if (!id) return call.reply.reject(id.error());
  Result<settings::SettingsChange> change =
      settings::change_settings(*call.app, [&](settings::Settings& s) {
        std::erase_if(s.rcon_profiles, [&](const settings::RconProfile& p) { return p.id == *id; });
      });
  answer_saved_profiles(call, change);
}

void set_overlay_session(shell::InvokeCall& call) {
  auto discord_id = arg_text(call, "discordId");
  if (!discord_id) return call.reply.reject(discord_id.error());
  auto map_id = arg_text(call, "mapId");
  if (!map_id) return call.reply.reject(map_id.error());
  Result<settings::SettingsChange> change =
      settings::change_settings(*call.app, [&](settings::Settings& s) {
        s.overlay_discord_id = *discord_id;
        s.overlay_map_id = *map_id;
      });
  if (!change) return call.reply.reject(change.error());
  Status saved = settings::save_change(*call.app, *change);
  death_detector::death_configure(change->record);
  if (!saved) return call.reply.reject(saved.error());
  call.reply.resolve("null");
}

void hide_minimap_cmd(shell::InvokeCall& call) {
  hide_minimap(call.app);
  call.reply.resolve("null");
}

void open_rcon_admin_window(shell::InvokeCall& call) {
  show_rcon_admin_window(call.app);
  call.reply.resolve("null");
}

Result<srvfs::SrvFsConfig> find_profile_srvfs(settings::ManagedSettings& settings,
                                              std::string_view id) {
  std::lock_guard lock(settings.mutex);
  const settings::RconProfile* found = settings::find_profile(settings.value.rcon_profiles, id);
  if (found == nullptr) return make_error("profile " + std::string(id) + " not found");
  return found->srvfs;
}

}  // namespace varnek::app
