#include "settings/settings_file.h"

#include "common/json_document.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/read_file.h"
#include "settings/app_data.h"
#include "settings/settings_json.h"
#include "settings/settings_passwords.h"

namespace varnek::app {

namespace {

// Far above any real record; a larger file is not one the system wrote.
constexpr std::size_t kMaxSettingsFile = 16 * 1024 * 1024;

// Room for the text of a record: a little above what a saved server takes, so that the text is
// made once.
constexpr std::size_t kRecordBytes = 2048;
constexpr std::size_t kProfileBytes = 768;

// The text of the file, the passwords in their stored forms.
Result<std::string> settings_file_text(const Settings& settings, const StoredPasswords& passwords) {
  json::JsonWriter writer(json::JsonWriter::Style::Indented,
                          kRecordBytes + kProfileBytes * settings.rcon_profiles.size());
  const std::vector<std::string_view> forms = passwords.forms();
  writer.store_secrets_as(forms);
  write_settings(writer, settings);
  if (!writer.secrets_matched()) return make_error("the record's passwords were not all stored");
  return writer.take();
}

// Passwords come out in stored form.
Result<Settings> parse_settings_file_text(std::string_view text) {
  Result<json::Json> document = json::parse_document(text);
  if (!document) return std::move(document).take_error();
  return settings_from_value(*document);
}

}  // namespace

std::optional<std::filesystem::path> settings_path(const shell::App& app) {
  Result<std::filesystem::path> folder = app_data_dir(app);
  if (!folder) return std::nullopt;
  (void)platform::create_private_folder(*folder);
  return *folder / "settings.json";
}

Result<Settings> load_settings_file(const std::filesystem::path& path) {
  Result<std::string> text = platform::read_file(path, kMaxSettingsFile);
  if (!text) return std::move(text).take_error();
  Result<Settings> settings = parse_settings_file_text(*text);
  if (!settings) return settings;
  unprotect_passwords(*settings);
  return settings;
}

Status save_settings_file(const std::filesystem::path& path, const Settings& settings) {
  Result<StoredPasswords> passwords = stored_passwords(settings);
  if (!passwords) return std::move(passwords).take_error();
  Result<std::string> text = settings_file_text(settings, *passwords);
  if (!text) return std::move(text).take_error();
  return platform::replace_file_atomically(path, *text);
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
  (void)save_settings_file(*path, settings);
}

void respond_settings(shell::Responder& reply, const Settings& settings) {
  reply.resolve(settings_to_json_compact(settings));
}

}  // namespace varnek::app
