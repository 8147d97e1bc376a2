// What a directory listing tells about one entry itself, links not followed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/result.h"

namespace varnek::platform {

struct EntryInfo {
  std::uint64_t size = 0;                  // a link's own size, not its target's
  std::int64_t modified_seconds = 0;       // last write, whole seconds since 1970 (negative before)
  std::uint32_t modified_nanoseconds = 0;  // and the nanoseconds past that second
};

// Errors carry the system's message followed by " (os error N)".
Result<EntryInfo> entry_info(const std::filesystem::path& path);

}  // namespace varnek::platform
