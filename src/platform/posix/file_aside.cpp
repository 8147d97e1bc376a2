#include "platform/file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"
#include "platform/posix/links_refused.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

namespace {

// The ways of moving an entry to a name without ever replacing what has that name, in the order
// they are tried: a file system that refuses one (a FUSE mount, NFS or eCryptfs refuses the
// flag of the rename; some refuse hard links too) is asked the next.
enum class Way { RenameWithoutReplacing, LinkThenUnlink, ClaimThenRename };

bool refuses(Way way, int error) {
  switch (way) {
    case Way::RenameWithoutReplacing:
      return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    case Way::LinkThenUnlink:
      return links_refused(error);
    case Way::ClaimThenRename:
      return false;
  }
  return false;
}

// The old name is removed only once the two names are shown to be one entry. Where they are not
// (sshfs shows each name of a file as an inode of its own, and another process may have put an
// entry in the old name's place meanwhile), nothing proves the move: the link is taken back and
// the file system counts as refusing links, so that the next way moves the entry by a rename.
int link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (entry_identity(from) != entry_identity(to)) {
    return ::unlink(to.c_str()) == 0 ? EOPNOTSUPP : errno;
  }
  if (::unlink(from.c_str()) == 0) return 0;
  const int error = errno;
  ::unlink(to.c_str());
  return error;
}

// The name is claimed by creating an entry of the same kind under it exclusively, which the
// rename then replaces: only a name that no other entry had is ever taken.
int claim_then_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat entry {};
  if (::lstat(from.c_str(), &entry) != 0) return errno;
  const bool folder = S_ISDIR(entry.st_mode);
  if (folder) {
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
  } else {
    const UniqueFd claimed(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claimed.valid()) return errno;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  if (folder) {
    ::rmdir(to.c_str());
  } else {
    ::unlink(to.c_str());
  }
  return error;
}

// 0 when moved, else the system's error number; EEXIST when the name is taken.
int move_to(Way way, const std::filesystem::path& from, const std::filesystem::path& to) {
  switch (way) {
    case Way::RenameWithoutReplacing:
      return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0
                 ? 0
                 : errno;
    case Way::LinkThenUnlink:
      return link_then_unlink(from, to);
    case Way::ClaimThenRename:
      return claim_then_rename(from, to);
  }
  return EINVAL;
}

// What is set aside was kept from a use that could not read it, and may hold secrets in clear:
// a file is its owner's alone from now on, whatever mode it had.
void keep_for_owner(const std::filesystem::path& aside) {
  struct stat entry {};
  if (::lstat(aside.c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) {
    ::fchmodat(AT_FDCWD, aside.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW);
  }
}

}  // namespace

std::optional<EntryIdentity> entry_identity(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return std::nullopt;
  return EntryIdentity{static_cast<std::uint64_t>(entry.st_dev),
                       static_cast<std::uint64_t>(entry.st_ino)};
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                         std::string_view suffix) {
  constexpr int kMaxNames = 100;
  Way way = Way::RenameWithoutReplacing;
  for (int attempt = 1; attempt <= kMaxNames; ++attempt) {
    std::filesystem::path aside = path;
    aside += std::string(suffix);
    if (attempt > 1) aside += "-" + std::to_string(attempt);
    int error = move_to(way, path, aside);
    while (error != 0 && refuses(way, error)) {
      way = way == Way::RenameWithoutReplacing ? Way::LinkThenUnlink : Way::ClaimThenRename;
      error = move_to(way, path, aside);
    }
    if (error == 0) {
      keep_for_owner(aside);
      return aside;
    }
    if (error != EEXIST) {
      return make_error("cannot move aside " + path.string() + ": " + os_error_text(error));
    }
  }
  return make_error("cannot move aside " + path.string() + ": every name up to " +
                    path.filename().string() + std::string(suffix) + "-" +
                    std::to_string(kMaxNames) + " is taken");
}

}  // namespace varnek::platform
