#include "srvfs/tail_window.h"

#include <algorithm>

namespace varnek::srvfs {

TailWindow tail_window(std::uint64_t file_size, std::uint64_t offset) {
  TailWindow window;
  window.start = offset > file_size ? 0 : offset & ~std::uint64_t{1};
  window.length = std::min(file_size - window.start, kTailWindowLimit) & ~std::uint64_t{1};
  return window;
}

}  // namespace varnek::srvfs
