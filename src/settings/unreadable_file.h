// A settings file that a start could not read or parse: it is kept, never overwritten, by
// moving it aside as "<name>.unreadable" (or ".unreadable-2", ...) before the first save puts a
// new one in its place, for the user alone (0600: it may hold passwords in clear). A link in the
// file's place that no save can write through (a loop of links, a link into a missing folder) is
// moved aside the same way. A missing file has nothing to keep, and a folder or a pipe in the
// file's place is left where it is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/file_aside.h"

namespace varnek::settings {

struct UnreadableFile {
  std::filesystem::path path;  // the file itself, at the end of any links to it; or the dead link
  platform::EntryIdentity identity;
  std::string reason;
};

// The regular file that path names, links followed, which could not be read for reason, or the
// link at path when no save can write through it; nothing when path names neither.
std::optional<UnreadableFile> unreadable_file(const std::filesystem::path& path,
                                              std::string reason);

// Moves the file aside and says so once on the standard error. One that another process has
// replaced or removed since is no longer the file that could not be read: it is left alone.
Status set_aside(const UnreadableFile& file);

}  // namespace varnek::settings
