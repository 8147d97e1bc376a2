// The page command that lets the user choose the game client's log file.
#pragma once

#include <filesystem>
#include <optional>

#include "app/env_lookup.h"
#include "shell/facilities.h"
#include "shell/invoke.h"

namespace varnek::app {

// Where the dialog opens: the game's log folder under the platform's LOCALAPPDATA of the game
// when it exists, else USERPROFILE, else HOME, else the dialog's own default.
std::optional<std::filesystem::path> log_picker_start_dir(const EnvLookup& env);

// The dialog: log and text files first, then all files.
shell::DialogOptions log_picker_options(std::optional<std::filesystem::path> start_dir);

// Task: answers the chosen local file's path, or null (cancelled, or not a local path).
void pick_log_file(shell::InvokeCall& call);

}  // namespace varnek::app
