// The saved game servers, the signed-in overlay's account and map, and two window commands.
#pragma once

#include <string_view>

#include "common/result.h"
#include "settings/settings.h"
#include "shell/invoke.h"
#include "srvfs/srvfs_config.h"

namespace varnek::app {

void list_rcon_profiles(shell::InvokeCall& call);
// Replaces the first profile with the argument's id in place, or appends it.
void save_rcon_profile(shell::InvokeCall& call);
// Removes every profile with the id.
void delete_rcon_profile(shell::InvokeCall& call);
// Stores discordId and mapId unchanged and reconfigures the death detector.
void set_overlay_session(shell::InvokeCall& call);
void hide_minimap_cmd(shell::InvokeCall& call);
void open_rcon_admin_window(shell::InvokeCall& call);

// A copy of the server-access configuration of the first profile with that exact id, or
// "profile {id} not found". Holds the Settings mutex only for the search and the copy.
Result<srvfs::SrvFsConfig> find_profile_srvfs(settings::ManagedSettings& settings,
                                              std::string_view id);

}  // namespace varnek::app
