// Where the program lives on disk: the running executable, the folders installers put copies
// of it in, and the user's temporary folder, where the self-update facility caches installers.
//
// On Linux the program's places map to the usual folders:
//   per-user application data    $XDG_DATA_HOME, else ~/.local/share (the roaming data folder)
//   per-user programs            ~/.local/opt
//   system-wide programs         /opt
//   32-bit system-wide programs  none (Linux keeps no separate folder for them)
//   temporary folder             $TMPDIR when it is absolute, else /tmp
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"

namespace varnek::platform {

// The path of the running executable as the system reports it, or the system's error text.
Result<std::filesystem::path> current_exe();

// The base folders that installers put the program under, each absent when this system has no
// such folder.
struct InstallBases {
  std::optional<std::filesystem::path> local_app_data;
  std::optional<std::filesystem::path> local_programs;
  std::optional<std::filesystem::path> program_files;
  std::optional<std::filesystem::path> program_files_x86;
};

InstallBases install_bases();

// The current user's temporary folder, or nothing when there is none.
std::optional<std::filesystem::path> user_temp_dir();

// True when the entry itself (a link is not followed) belongs to the current user. The
// temporary folder may be shared with other users, who can put entries there too.
bool owned_by_current_user(const std::filesystem::path& entry);

}  // namespace varnek::platform
