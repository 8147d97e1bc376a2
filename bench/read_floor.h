// The floor of a pass over a frame: every byte read once, in a loop built and vectorised as the
// image passes are (common/pixel_loops.h), so that a ratio against it shows their own cost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnek::bench {

std::uint64_t read_pass(const std::uint8_t* bytes, std::size_t size);

}  // namespace varnek::bench
