// The page commands that check for a newer release and install it through the updater.
#pragma once

#include <optional>
#include <string>

#include "shell/invoke.h"

namespace varnek::app {

struct UpdateCheckResult {
  bool available = false;
  std::string current_version;
  std::optional<std::string> new_version;
  std::optional<std::string> notes;
  std::optional<std::string> error;
};

std::string update_check_result_json(const UpdateCheckResult& result);

// Tasks. check_for_updates always answers a result; install_update answers an error text or,
// on success, restarts the application. It is the run's one install of an update
// (App::install_update_once), shared with the updater facility's download_and_install.
void check_for_updates(shell::InvokeCall& call);
void install_update(shell::InvokeCall& call);

}  // namespace varnek::app
