#include "settings/settings_file.h"

#include <span>
#include <utility>
#include <vector>

#include "common/json_document.h"
#include "common/log_line.h"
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

// The text of the file, the passwords in their stored forms; of any size. in_clear_kept is what
// of in_clear the text holds in clear.
Result<std::string> settings_file_json(const Settings& settings,
                                       std::span<const UnopenedPassword> unopened,
                                       std::span<const ClearPassword> in_clear,
                                       std::vector<ClearPassword>& in_clear_kept) {
  Result<StoredPasswords> passwords = stored_passwords(settings, unopened, in_clear);
  if (!passwords) return std::move(passwords).take_error();
  in_clear_kept = std::move(passwords->in_clear);
  json::JsonWriter writer(json::JsonWriter::Style::Indented);
  writer.reserve(kRecordBytes + kProfileBytes * settings.rcon_profiles.size());
  const std::vector<std::string_view> forms = passwords->forms();
  PasswordFields stored(forms);
  write_settings(writer, settings, stored);
  if (!stored.all_stored()) return make_error("the record's passwords were not all stored");
  return writer.take();
}

// Passwords come out in stored form.
Result<Settings> parse_settings_file_text(std::string_view text) {
  Result<json::Json> document = json::parse_document(text);
  if (!document) return std::move(document).take_error();
  return settings_from_value(*document);
}

// The text of a save that may be written: made, and of a size that a start reads back.
Result<SettingsFileText> text_to_write(const std::filesystem::path& path, const Settings& record,
                                       const LastRead& last) {
  Result<SettingsFileText> text = settings_file_text(path, record, last);
  if (!text) return text;
  if (Status fits = check_settings_file_size(*text); !fits) return std::move(fits).take_error();
  return text;
}

// The change stays in effect; the line tells why it will not outlast the program.
void tell_unsaved(const std::filesystem::path& path, const std::string& reason) {
  log_line("[overlay] cannot save the settings to " + path.string() + ": " + reason);
}

}  // namespace

std::optional<std::filesystem::path> settings_path(const shell::App& app) {
  Result<std::filesystem::path> folder = shell::app_data_dir(app);
  if (!folder) return std::nullopt;
  (void)platform::create_private_folder(*folder);
  return *folder / "settings.json";
}

Result<Settings> load_settings_file(const std::filesystem::path& path, LastRead& last) {
  Result<std::string> text = platform::read_file(path, kMaxSettingsFileBytes);
  Result<Settings> settings =
      text ? parse_settings_file_text(*text) : Result<Settings>(std::move(text).take_error());
  if (!settings) {
    last = {path, unreadable_file(path, settings.error()), {}};
    return settings;
  }
  std::vector<ClearPassword> in_clear = passwords_in_clear(*settings);
  last = {path, std::nullopt, unprotect_passwords(*settings), std::move(in_clear)};
  return settings;
}

Result<Settings> load_settings_file(const std::filesystem::path& path) {
  LastRead last;
  return load_settings_file(path, last);
}

Result<SettingsFileText> settings_file_text(const std::filesystem::path& path,
                                            const Settings& record, const LastRead& last) {
  std::vector<UnopenedPassword> unopened;
  std::span<const ClearPassword> in_clear;
  if (last.path == path) {
    unopened = still_unopened(record, last.unopened);
    in_clear = last.in_clear;
  }
  std::vector<ClearPassword> in_clear_kept;
  Result<std::string> text = settings_file_json(record, unopened, in_clear, in_clear_kept);
  if (!text) return std::move(text).take_error();
  return SettingsFileText{path, std::move(text).value(), std::move(unopened),
                          std::move(in_clear_kept)};
}

// A file larger than a start reads would cost every setting at the next start.
Status check_settings_file_size(const SettingsFileText& text) {
  const std::size_t size = text.text.size();
  if (size <= kMaxSettingsFileBytes) return {};
  return make_error("the settings would take " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(kMaxSettingsFileBytes) +
                    " that a start reads back; the change is not saved");
}

Status write_settings_file(const SettingsFileText& text, LastRead& last) {
  const bool same_file = last.path == text.path;
  if (same_file && last.unreadable) {
    if (Status kept = set_aside(*last.unreadable); !kept) return kept;
    last.unreadable.reset();
  }
  if (Status written = platform::replace_file_atomically(text.path, text.text); !written) {
    return written;
  }
  if (same_file) {
    last.unopened = text.unopened;
    last.in_clear = text.in_clear;
  }
  return {};
}

Status save_settings_file(const std::filesystem::path& path, const Settings& settings,
                          LastRead& last) {
  Result<SettingsFileText> text = text_to_write(path, settings, last);
  if (!text) return std::move(text).take_error();
  return write_settings_file(*text, last);
}

Status save_settings_file(const std::filesystem::path& path, const Settings& settings) {
  LastRead last;
  return save_settings_file(path, settings, last);
}

Settings load_settings(const shell::App& app) {
  std::optional<std::filesystem::path> path = settings_path(app);
  if (!path) return default_settings();
  LastRead last;
  Result<Settings> settings = load_settings_file(*path, last);
  {
    ManagedSettings& managed = app.state<ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    managed.last_read = std::move(last);
  }
  if (!settings) return default_settings();
  return std::move(settings).value();
}

Result<SettingsFileText> settings_text(const shell::App& app, const Settings& record,
                                       const LastRead& last) {
  // Without a folder nothing is written, yet the text tells whether the record could be.
  return settings_file_text(settings_path(app).value_or(std::filesystem::path()), record, last);
}

Status write_settings(const SettingsFileText& text, LastRead& last) {
  if (text.path.empty()) return {};
  Status written = write_settings_file(text, last);
  if (!written) tell_unsaved(text.path, written.error());
  return written;
}

void save_settings(const shell::App& app, ManagedSettings& locked) {
  std::optional<std::filesystem::path> path = settings_path(app);
  if (!path) return;
  Result<SettingsFileText> text = text_to_write(*path, locked.value, locked.last_read);
  if (!text) return tell_unsaved(*path, text.error());
  (void)write_settings(*text, locked.last_read);
}

void respond_settings(shell::Responder& reply, const Settings& settings) {
  reply.resolve(settings_to_json_compact(settings));
}

}  // namespace varnek::settings
