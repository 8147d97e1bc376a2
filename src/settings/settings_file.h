// "settings.json" in the application-data folder: read once at start-up, rewritten whole after
// every change, as indented JSON with the passwords protected.
#pragma once

#include <filesystem>
#include <optional>

#include "settings/settings.h"
#include "common/result.h"
#include "shell/app.h"
#include "shell/invoke.h"

namespace varnek::app {

// The path of "settings.json"; creates the application-data folder, for the user alone (an
// error of that is ignored). Nothing when the folder cannot be resolved.
std::optional<std::filesystem::path> settings_path(const shell::App& app);

// Any failure gives default_settings(); never reports an error.
Settings load_settings(const shell::App& app);
// Any failure is dropped: the file stays as it was.
void save_settings(const shell::App& app, const Settings& settings);
// Answers with the compact JSON of the record, passwords in plain text.
void respond_settings(shell::Responder& reply, const Settings& settings);

// The same on a given path, with the failure as a value.
Result<Settings> load_settings_file(const std::filesystem::path& path);
Status save_settings_file(const std::filesystem::path& path, const Settings& settings);

}  // namespace varnek::app
