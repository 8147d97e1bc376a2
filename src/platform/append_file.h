// Appending to a history file that anyone may have put something else in the place of: only a
// regular file (links followed) is appended to, and a pipe, a device or a folder is refused at
// once, without waiting for a reader.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace varnek::platform {

// Creates the file when it is missing, for its owner alone (0600). Errors are the system's
// message followed by " (os error N)".
Status append_to_file(const std::filesystem::path& path, std::string_view text);

}  // namespace varnek::platform
