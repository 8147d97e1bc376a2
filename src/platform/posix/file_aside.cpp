#include "platform/file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace varnek::platform {

std::optional<EntryIdentity> entry_identity(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return std::nullopt;
  return EntryIdentity{static_cast<std::uint64_t>(entry.st_dev),
                       static_cast<std::uint64_t>(entry.st_ino)};
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                         std::string_view suffix) {
  constexpr int kMaxNames = 100;
  for (int attempt = 1; attempt <= kMaxNames; ++attempt) {
    std::filesystem::path aside = path;
    aside += std::string(suffix);
    if (attempt > 1) aside += "-" + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno != EEXIST) {
      return make_error("cannot move aside " + path.string() + ": " + os_error_text(errno));
    }
  }
  return make_error("cannot move aside " + path.string() + ": every name up to " +
                    path.filename().string() + std::string(suffix) + "-" +
                    std::to_string(kMaxNames) + " is taken");
}

}  // namespace varnek::platform
