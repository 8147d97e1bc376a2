// "settings.json" in the application-data folder: read once at start-up, rewritten whole after
// every change, as indented JSON with the passwords protected. Nothing the user saved is lost to
// a file that could not be read: such a file is moved aside before the first save replaces it,
// the stored passwords that could not be opened are written back as they were, and so are the
// passwords read in clear while none can be sealed. What the read found for that is kept beside
// the record (LastRead).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "settings/last_read.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/invoke.h"

namespace varnek::settings {

// The path of "settings.json"; creates the application-data folder, for the user alone (an
// error of that is ignored). Nothing when the folder cannot be resolved.
std::optional<std::filesystem::path> settings_path(const shell::App& app);

// The largest file a start reads; no save writes a larger one.
inline constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// The text of one save of a record, made once, the unopened passwords whose stored forms it
// writes back, and the passwords it writes back in clear as they were read.
struct SettingsFileText {
  std::filesystem::path path;  // the file it is for; empty when there is none to write
  std::string text;
  std::vector<UnopenedPassword> unopened;
  std::vector<ClearPassword> in_clear;
};

// Any failure gives default_settings(); never reports an error. What the read found beside the
// record goes to the app's managed state, for the saves after it.
Settings load_settings(const shell::App& app);
// Saves the record of the managed state, which the caller has locked (the toggles save while
// they hold it). A failure leaves the file as it was and is told in one line on the standard
// error.
void save_settings(const shell::App& app, ManagedSettings& locked);
// Answers with the compact JSON of the record, passwords in plain text.
void respond_settings(shell::Responder& reply, const Settings& settings);

// A save in two steps, so that the text can be made away from the mutex. The text of record for
// the app's "settings.json", keeping what last left to keep; fails when a password cannot be
// protected.
Result<SettingsFileText> settings_text(const shell::App& app, const Settings& record,
                                       const LastRead& last);
// Writes a text that fits (check_settings_file_size); nothing when the text has no file. A
// failure leaves the file as it was and is also told in one line on the standard error.
Status write_settings(const SettingsFileText& text, LastRead& last);

// The same on a given path. last is what the last read of a file left to keep, and is brought up
// to date by the read and by every save that writes.
Result<Settings> load_settings_file(const std::filesystem::path& path, LastRead& last);
Status save_settings_file(const std::filesystem::path& path, const Settings& settings,
                          LastRead& last);
// A file read or saved on its own, with nothing of an earlier read to keep.
Result<Settings> load_settings_file(const std::filesystem::path& path);
Status save_settings_file(const std::filesystem::path& path, const Settings& settings);

Result<SettingsFileText> settings_file_text(const std::filesystem::path& path,
                                            const Settings& record, const LastRead& last = {});
// Fails, with the reason, for a text larger than a start reads back.
Status check_settings_file_size(const SettingsFileText& text);
// Replaces the file with the text, first moving aside the file that the last read could not
// read.
Status write_settings_file(const SettingsFileText& text, LastRead& last);

}  // namespace varnek::settings
