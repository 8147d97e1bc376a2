// Keeping a file that the system cannot use out of the way, whole, so that a new one can take
// its place and nothing of the old one is lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace varnek::platform {

// Which entry of its file system a name stands for, so that one found unusable can be told from
// one that another process has put in its place since.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const EntryIdentity&) const = default;
};

// The entry that path names itself, links not followed; nothing when there is none.
std::optional<EntryIdentity> entry_identity(const std::filesystem::path& path);

// Renames the entry to "<path><suffix>", else "<path><suffix>-2", and so on up to "-100", never
// over another entry, and answers the name it has now; also on file systems that refuse the
// system's rename without replacing (FUSE, NFS, eCryptfs) or hard links, or that show two names
// of one file as two entries (sshfs). A regular file set aside is made its owner's alone (0600).
Result<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                         std::string_view suffix);

}  // namespace varnek::platform
