#include "settings/unreadable_file.h"

#include <iostream>
#include <system_error>
#include <utility>

namespace varnek::settings {

std::optional<UnreadableFile> unreadable_file(const std::filesystem::path& path,
                                              std::string reason) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  std::optional<platform::EntryIdentity> identity = platform::entry_identity(file);
  if (!identity) return std::nullopt;
  return UnreadableFile{std::move(file), *identity, std::move(reason)};
}

Status set_aside(const UnreadableFile& file) {
  if (platform::entry_identity(file.path) != file.identity) return {};
  Result<std::filesystem::path> aside = platform::move_aside(file.path, ".unreadable");
  if (!aside) return std::move(aside).take_error();
  std::cerr << "[overlay] the settings file " + file.path.string() + " could not be read (" +
                   file.reason + "): it is kept as " + aside->string() +
                   ", and the settings are saved anew from the defaults\n"
            << std::flush;
  return {};
}

}  // namespace varnek::settings
