#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os_error.h"

namespace varnek::platform {

namespace {

Error file_error(std::string_view what, const std::filesystem::path& path) {
  return make_error(std::string(what) + " " + path.string() + ": " + os_error_text(errno));
}

Status write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The new file keeps the permissions of the one it replaces.
void copy_mode(int fd, const std::filesystem::path& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the write.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file that a chain of symbolic links ends at, so that a link (a settings file kept in a
// dotfiles folder, say) stays a link and its target gets the new contents.
Result<std::filesystem::path> link_target(const std::filesystem::path& path) {
  // The system's own bound on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  std::filesystem::path target = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, error);
    if (error || !std::filesystem::is_symlink(status)) return target;
    std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) {
      return make_error("cannot follow " + target.string() + ": " + os_error_text(error.value()));
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return make_error("cannot follow " + path.string() + ": " + os_error_text(ELOOP));
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& link_or_file,
                               std::string_view contents) {
  Result<std::filesystem::path> target = link_target(link_or_file);
  if (!target) return std::move(target).take_error();
  const std::filesystem::path& path = *target;
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return file_error("cannot create", temporary);
  copy_mode(fd, path);
  Status written = write_all(fd, contents);
  if (written && ::fsync(fd) != 0) written = file_error("cannot flush", temporary);
  if (::close(fd) != 0 && written) written = file_error("cannot close", temporary);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = file_error("cannot replace", path);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace varnek::platform
