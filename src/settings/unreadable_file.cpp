#include "settings/unreadable_file.h"

#include <system_error>
#include <utility>

#include "common/log_line.h"

namespace varnek::settings {

namespace {

// A loop of links holds no data and can never be read or saved through: the link at path is
// what is moved aside. A link to nothing is not one: a save creates the file it names.
bool is_link_loop(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return false;
  (void)std::filesystem::status(path, error);
  return error.value() == static_cast<int>(std::errc::too_many_symbolic_link_levels);
}

}  // namespace

std::optional<UnreadableFile> unreadable_file(const std::filesystem::path& path,
                                              std::string reason) {
  std::error_code error;
  std::filesystem::path file;
  if (is_link_loop(path)) {
    file = std::filesystem::absolute(path, error);
  } else if (std::filesystem::is_regular_file(path, error)) {
    file = std::filesystem::canonical(path, error);
  } else {
    return std::nullopt;
  }
  if (error) return std::nullopt;
  std::optional<platform::EntryIdentity> identity = platform::entry_identity(file);
  if (!identity) return std::nullopt;
  return UnreadableFile{std::move(file), *identity, std::move(reason)};
}

Status set_aside(const UnreadableFile& file) {
  if (platform::entry_identity(file.path) != file.identity) return {};
  Result<std::filesystem::path> aside = platform::move_aside(file.path, ".unreadable");
  if (!aside) return std::move(aside).take_error();
  log_line("[overlay] the settings file " + file.path.string() + " could not be read (" +
           file.reason + "): it is kept as " + aside->string() +
           ", and the settings are saved anew from the defaults");
  return {};
}

}  // namespace varnek::settings
