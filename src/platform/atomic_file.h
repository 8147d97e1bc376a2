// Replacing a file's whole contents so that a reader sees either the old or the new contents,
// never a part: the new text goes to "<name>.tmp" in the same folder, is flushed to the disk and
// renamed over the file. A failed write removes the temporary file; one left by a killed
// process is overwritten by the next write of the same file. A path that is a symbolic link
// keeps the link: the file it ends at is replaced, beside which the temporary file is made.
// Writers of one file must not run at the same time.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace varnek::platform {

Status replace_file_atomically(const std::filesystem::path& link_or_file,
                               std::string_view contents);

}  // namespace varnek::platform
