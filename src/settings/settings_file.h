// "settings.json" in the application-data folder: read once at start-up, rewritten whole after
// every change, as indented JSON with the passwords protected. Nothing the user saved is lost to
// a file that could not be read: such a file is moved aside before the first save replaces it,
// and the stored passwords that could not be opened are written back as they were.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "common/result.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/invoke.h"

namespace varnek::settings {

// The path of "settings.json"; creates the application-data folder, for the user alone (an
// error of that is ignored). Nothing when the folder cannot be resolved.
std::optional<std::filesystem::path> settings_path(const shell::App& app);

// The largest file a start reads; no save writes a larger one.
inline constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// Any failure gives default_settings(); never reports an error.
Settings load_settings(const shell::App& app);
// A failure leaves the file as it was and is told in one line on the standard error.
void save_settings(const shell::App& app, const Settings& settings);
// Fails, with the reason, for a record whose file would be larger than a start reads back.
Status check_settings_size(const shell::App& app, const Settings& settings);
// Answers with the compact JSON of the record, passwords in plain text.
void respond_settings(shell::Responder& reply, const Settings& settings);

// The same on a given path, with the failure as a value. A save keeps what the last read of the
// same path left to keep.
Result<Settings> load_settings_file(const std::filesystem::path& path);
Status save_settings_file(const std::filesystem::path& path, const Settings& settings);
Status check_settings_file_size(const std::filesystem::path& path, const Settings& settings);

}  // namespace varnek::settings
