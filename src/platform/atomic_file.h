// Replacing a file's whole contents so that a reader sees either the old or the new contents,
// never a part: the new text goes to a temporary file of its own beside the file
// ("<name>.varnek-save-XXXXXX.tmp", created exclusively), is flushed to the disk and renamed over
// the file, so saves from several processes at once never share one. A failed write removes its
// temporary file; those that killed saves left behind are removed by the next save of the same
// file, and nothing else of such a name stands in its way; no other file is touched. The new
// file keeps the permission bits of the regular file it replaces, with reading and writing for
// the owner added and no setuid, setgid or sticky bit; a file made new, also in place of a pipe
// or a socket, is the owner's alone (0600). A path that is a symbolic link keeps the link: the file
// it ends at is replaced, beside which the temporary file is made.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace varnek::platform {

Status replace_file_atomically(const std::filesystem::path& link_or_file,
                               std::string_view contents);

// The file that a save of link_or_file replaces: link_or_file itself, or the end of its chain
// of symbolic links. Fails for a loop of links and for a link that cannot be read.
Result<std::filesystem::path> saved_file(const std::filesystem::path& link_or_file);

}  // namespace varnek::platform
