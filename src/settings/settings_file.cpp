#include "settings/settings_file.h"

#include <iostream>
#include <span>
#include <utility>
#include <vector>

#include "common/json_document.h"
#include "common/shared_slot.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/read_file.h"
#include "settings/settings_json.h"
#include "settings/settings_passwords.h"
#include "settings/unreadable_file.h"
#include "shell/app_data.h"

namespace varnek::settings {

namespace {

// Room for the text of a record: a little above what a saved server takes, so that the text is
// made once.
constexpr std::size_t kRecordBytes = 2048;
constexpr std::size_t kProfileBytes = 768;

// What the last read of a settings file found that its record does not hold, for the saves of
// the same file after it.
struct LastRead {
  std::filesystem::path path;
  std::optional<UnreadableFile> unreadable;
  std::vector<UnopenedPassword> unopened;
};

SharedSlot<LastRead>& last_read() {
  static SharedSlot<LastRead> slot;
  return slot;
}

void remember(LastRead read) { *last_read().lock() = std::move(read); }

// The text of the file, the passwords in their stored forms; of any size.
Result<std::string> settings_file_text(const Settings& settings,
                                       std::span<const UnopenedPassword> unopened) {
  Result<StoredPasswords> passwords = stored_passwords(settings, unopened);
  if (!passwords) return std::move(passwords).take_error();
  json::JsonWriter writer(json::JsonWriter::Style::Indented,
                          kRecordBytes + kProfileBytes * settings.rcon_profiles.size());
  const std::vector<std::string_view> forms = passwords->forms();
  writer.store_secrets_as(forms);
  write_settings(writer, settings);
  if (!writer.secrets_matched()) return make_error("the record's passwords were not all stored");
  return writer.take();
}

// A file larger than a start reads would cost every setting at the next start.
Status within_bound(std::string_view text) {
  if (text.size() <= kMaxSettingsFileBytes) return {};
  return make_error("the settings would take " + std::to_string(text.size()) +
                    " bytes, more than the " + std::to_string(kMaxSettingsFileBytes) +
                    " that a start reads back; the change is not saved");
}

// The unopened passwords that a save of the record to path keeps.
std::vector<UnopenedPassword> kept_unopened(const std::filesystem::path& path,
                                            const Settings& settings) {
  SharedSlot<LastRead>::Lock last = last_read().lock();
  if (last->path != path) return {};
  return still_unopened(settings, last->unopened);
}

// Passwords come out in stored form.
Result<Settings> parse_settings_file_text(std::string_view text) {
  Result<json::Json> document = json::parse_document(text);
  if (!document) return std::move(document).take_error();
  return settings_from_value(*document);
}

}  // namespace

std::optional<std::filesystem::path> settings_path(const shell::App& app) {
  Result<std::filesystem::path> folder = shell::app_data_dir(app);
  if (!folder) return std::nullopt;
  (void)platform::create_private_folder(*folder);
  return *folder / "settings.json";
}

Result<Settings> load_settings_file(const std::filesystem::path& path) {
  Result<std::string> text = platform::read_file(path, kMaxSettingsFileBytes);
  Result<Settings> settings =
      text ? parse_settings_file_text(*text) : Result<Settings>(std::move(text).take_error());
  if (!settings) {
    remember({path, unreadable_file(path, settings.error()), {}});
    return settings;
  }
  remember({path, std::nullopt, unprotect_passwords(*settings)});
  return settings;
}

Status check_settings_file_size(const std::filesystem::path& path, const Settings& settings) {
  Result<std::string> text = settings_file_text(settings, kept_unopened(path, settings));
  // Without its passwords sealed the size cannot be told; the save tells why it fails.
  if (!text) return {};
  return within_bound(*text);
}

Status save_settings_file(const std::filesystem::path& path, const Settings& settings) {
  std::vector<UnopenedPassword> unopened = kept_unopened(path, settings);
  Result<std::string> text = settings_file_text(settings, unopened);
  if (!text) return std::move(text).take_error();
  if (Status fits = within_bound(*text); !fits) return fits;
  SharedSlot<LastRead>::Lock last = last_read().lock();
  const bool same_file = last->path == path;
  if (same_file && last->unreadable) {
    if (Status kept = set_aside(*last->unreadable); !kept) return kept;
    last->unreadable.reset();
  }
  if (Status written = platform::replace_file_atomically(path, *text); !written) return written;
  if (same_file) last->unopened = std::move(unopened);
  return {};
}

Settings load_settings(const shell::App& app) {
  std::optional<std::filesystem::path> path = settings_path(app);
  if (!path) return default_settings();
  Result<Settings> settings = load_settings_file(*path);
  if (!settings) return default_settings();
  return std::move(settings).value();
}

void save_settings(const shell::App& app, const Settings& settings) {
  std::optional<std::filesystem::path> path = settings_path(app);
  if (!path) return;
  // The change stays in effect; the line tells why it will not outlast the program.
  if (Status saved = save_settings_file(*path, settings); !saved) {
    std::cerr << "[overlay] cannot save the settings to " + path->string() + ": " + saved.error() +
                     "\n"
              << std::flush;
  }
}

Status check_settings_size(const shell::App& app, const Settings& settings) {
  std::optional<std::filesystem::path> path = settings_path(app);
  if (!path) return {};
  return check_settings_file_size(*path, settings);
}

void respond_settings(shell::Responder& reply, const Settings& settings) {
  reply.resolve(settings_to_json_compact(settings));
}

}  // namespace varnek::settings
