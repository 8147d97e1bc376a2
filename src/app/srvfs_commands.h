// The pages' door to the dedicated server's log files: one backend operation per call, the
// folder picker for the log folder, and the log folder's autodetection.
#pragma once

#include <filesystem>
#include <optional>

#include "app/env_lookup.h"
#include "shell/facilities.h"
#include "shell/invoke.h"

namespace varnek::app {

// Tasks: each runs its backend operation on the runtime's blocking pool.
void srvfs_test_connection(shell::InvokeCall& call);
void srvfs_list_logs(shell::InvokeCall& call);
void srvfs_tail_log(shell::InvokeCall& call);

// Task: the folder picker, opened where the server's logs were found, else in the user's
// profile or home folder.
void srvfs_pick_log_dir(shell::InvokeCall& call);
std::optional<std::filesystem::path> srvfs_picker_start_dir(const EnvLookup& env);
shell::DialogOptions srvfs_picker_options(std::optional<std::filesystem::path> start_dir);

// Main thread: the folder found, or null.
void srvfs_autodetect_log_dir(shell::InvokeCall& call);

// The file in the application-data folder that remembers the SSH host keys accepted on
// first use.
inline constexpr const char* kSftpHostKeysFile = "sftp_known_hosts";

}  // namespace varnek::app
