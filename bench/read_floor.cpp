#include "read_floor.h"

#include <cstring>

#include "common/pixel_loops.h"

namespace varnek::bench {

VARNEK_PIXEL_LOOP std::uint64_t read_pass(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    sum += word;
  }
  return sum;
}

}  // namespace varnek::bench
