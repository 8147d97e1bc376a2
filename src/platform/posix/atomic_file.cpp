#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "common/ascii.h"
#include "platform/os_error.h"
#include "platform/posix/write_all.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

namespace {

Error file_error(std::string_view what, const std::filesystem::path& path) {
  return make_error(std::string(what) + " " + path.string() + ": " + os_error_text(errno));
}

// The new file keeps the permission bits of the file it replaces, with reading and writing for
// its owner added: a file that the program itself can no longer read would cost every later
// start what it holds. Setuid, setgid and sticky bits are never carried over. A file made new,
// also in place of a pipe or a socket (whose bits say nothing of a file), stays its owner's
// alone, as its temporary file was created.
void copy_mode(int fd, const std::filesystem::path& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(fd, (existing.st_mode & 0777) | S_IRUSR | S_IWUSR);
  }
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the write.
void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.fd());
}

// A save's temporary file: "<name>.varnek-save-XXXXXX.tmp" beside the file, the X's chosen by the
// system so that no two saves share one. The mark in the middle is what tells it from the
// user's own files ("settings.json.tmp", "settings.json.backup.tmp"), which are never touched.
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kTemporaryMark = ".varnek-save-";
constexpr std::string_view kTemporaryUnique = "XXXXXX";

bool is_temporary_of(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name) || !entry.ends_with(kTemporaryEnd)) return false;
  entry.remove_prefix(name.size());
  if (!entry.starts_with(kTemporaryMark)) return false;
  const std::string_view unique = entry.substr(
      kTemporaryMark.size(), entry.size() - kTemporaryMark.size() - kTemporaryEnd.size());
  return unique.size() == kTemporaryUnique.size() &&
         std::all_of(unique.begin(), unique.end(), ascii::is_alnum);
}

// A save holds a lock on its temporary file until the file is renamed into place, so one that
// can be locked has no save behind it any more: a save killed on the way left it.
void remove_if_left_behind(const std::filesystem::path& temporary) {
  const UniqueFd fd(
      ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd.fd(), &opened) == 0 && S_ISREG(opened.st_mode) &&
      ::flock(fd.fd(), LOCK_EX | LOCK_NB) == 0 && ::lstat(temporary.c_str(), &named) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    ::unlink(temporary.c_str());
  }
}

// The temporary files of path that killed saves left behind. A folder or a link of such a name
// is no save's and is left alone; it stands in the way of none.
void remove_stale_temporaries(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (is_temporary_of(it->path().filename().string(), name)) remove_if_left_behind(it->path());
  }
}

struct Temporary {
  UniqueFd fd;
  std::filesystem::path path;
};

// Created exclusively and locked at once. Removed by another save's cleaning in the moment
// before the lock (it then has no name left): another is made.
Result<Temporary> create_temporary(const std::filesystem::path& path) {
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = path.string() + std::string(kTemporaryMark) + std::string(kTemporaryUnique) +
                       std::string(kTemporaryEnd);
    UniqueFd fd(::mkostemps(name.data(), static_cast<int>(kTemporaryEnd.size()), O_CLOEXEC));
    if (!fd.valid()) return file_error("cannot create a temporary file beside", path);
    // Where the file system has no locks, nothing is taken for left behind either.
    (void)::flock(fd.fd(), LOCK_EX);
    struct stat info {};
    if (::fstat(fd.fd(), &info) == 0 && info.st_nlink > 0) {
      return Temporary{std::move(fd), std::move(name)};
    }
  }
  return make_error("cannot create a temporary file beside " + path.string());
}

}  // namespace

// A link (a settings file kept in a dotfiles folder, say) stays a link.
Result<std::filesystem::path> saved_file(const std::filesystem::path& path) {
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

Status replace_file_atomically(const std::filesystem::path& link_or_file,
                               std::string_view contents) {
  Result<std::filesystem::path> target = saved_file(link_or_file);
  if (!target) return std::move(target).take_error();
  const std::filesystem::path& path = *target;
  remove_stale_temporaries(path);
  Result<Temporary> temporary = create_temporary(path);
  if (!temporary) return std::move(temporary).take_error();
  const int fd = temporary->fd.fd();
  const std::filesystem::path& name = temporary->path;
  copy_mode(fd, path);
  Status written = write_all(fd, contents);
  if (written && ::fsync(fd) != 0) written = file_error("cannot flush", name);
  if (written && ::rename(name.c_str(), path.c_str()) != 0) {
    written = file_error("cannot replace", path);
  }
  if (!written) ::unlink(name.c_str());
  // Closed only now, so that the lock lasts until the name is gone; the flush has told of any
  // error of the write.
  temporary->fd.reset();
  if (!written) return written;
  sync_folder(path.parent_path());
  return {};
}

}  // namespace varnek::platform
