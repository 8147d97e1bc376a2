// Which bytes of a log one tail reads: never more than 4 MiB, always an even start and length,
// so that a UTF-16 code unit is never cut in two.
#pragma once

#include <cstdint>

namespace varnek::srvfs {

inline constexpr std::uint64_t kTailWindowLimit = 4 * 1024 * 1024;

struct TailWindow {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool operator==(const TailWindow&) const = default;
};

// From the size the source reports and the offset asked for; an offset past the end (the log
// shrank or was replaced) starts again at the top.
TailWindow tail_window(std::uint64_t file_size, std::uint64_t offset);

}  // namespace varnek::srvfs
