#include "settings/unreadable_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "common/log_line.h"
#include "platform/atomic_file.h"

namespace varnek::settings {

namespace {

namespace fs = std::filesystem;

// A link that no save can write through holds no data: a loop of links, or a link into a folder
// that is not there (or is no folder). The link at path is what is moved aside. A link to a
// missing file in a folder that is there is not one: a save creates the file it names.
bool is_dead_link(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
  (void)fs::status(path, error);
  if (error.value() == ELOOP) return true;
  if (error.value() != ENOENT && error.value() != ENOTDIR) return false;
  Result<fs::path> target = platform::saved_file(path);
  if (!target) return false;
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  const fs::file_status found = fs::status(folder, error);
  return found.type() == fs::file_type::not_found ||
         (fs::exists(found) && !fs::is_directory(found));
}

}  // namespace

std::optional<UnreadableFile> unreadable_file(const std::filesystem::path& path,
                                              std::string reason) {
  std::error_code error;
  fs::path file;
  if (is_dead_link(path)) {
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
