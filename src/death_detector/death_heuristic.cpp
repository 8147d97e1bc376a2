#include "death_detector/death_heuristic.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/pixel_loops.h"

namespace varnek::death_detector {

namespace {

constexpr double kDarkShare = 0.55;
constexpr std::uint64_t kRedPixels = 80;

// A pixel is read as two 16-bit halves, red and green in the first, blue and alpha in the
// second: the tests then run in 16-bit lanes, twice as many pixels to a vector as in 32-bit ones.
// Blue is kept in the high byte of its lane, as 256·B, where the dark test multiplies it.
struct Channels {
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue256;
};

inline std::uint16_t half_at(const std::uint8_t* pixels, std::size_t x, std::size_t half) {
  std::uint16_t value;
  std::memcpy(&value, pixels + x * 4 + half * 2, sizeof value);
  return value;
}

// Red and green are parted by a mask and a shift; masking the shifted byte as well makes GCC
// widen its lanes to 32 bits.
inline Channels channels_at(const std::uint8_t* pixels, std::size_t x) {
  const std::uint16_t first = half_at(pixels, x, 0);
  const std::uint16_t second = half_at(pixels, x, 1);
  if constexpr (std::endian::native == std::endian::little) {
    return {static_cast<std::uint16_t>(first & 0xFF), static_cast<std::uint16_t>(first >> 8),
            static_cast<std::uint16_t>(second << 8)};
  } else {
    return {static_cast<std::uint16_t>(first >> 8), static_cast<std::uint16_t>(first & 0xFF),
            static_cast<std::uint16_t>(second & 0xFF00)};
  }
}

// 299·R + 587·G + 114·B < 50000, exactly, in 16 bits. A red of 168 or a green of 86 alone makes
// the sum 50000 or more, so clamping them there changes no answer. Then the sum is 2·Q + (R + G)
// with Q = 149·R + 293·G + 57·B, and it is below 50000 exactly when Q + ⌊(R + G) / 2⌋ is below
// 25000; that is at most 64765 + 127, so nothing overflows. 57·B is the high half of the 32-bit
// product 256·B · 256·57, one multiplication where 57·B itself would take four shifts and adds.
inline std::uint16_t dark_bit(Channels pixel) {
  const std::uint16_t r = std::min<std::uint16_t>(pixel.red, 168);
  const std::uint16_t g = std::min<std::uint16_t>(pixel.green, 86);
  const auto b = static_cast<std::uint16_t>((std::uint32_t{pixel.blue256} * (256 * 57)) >> 16);
  const auto half_sum = static_cast<std::uint16_t>(149 * r + 293 * g + b + ((r + g) >> 1));
  return half_sum < 25000;
}

// R > 200, G < 80 and B < 80; then R − G > 120 and R − B > 120 hold as well.
inline std::uint16_t red_bit(Channels pixel) {
  return (pixel.red > 200) & (pixel.green < 80) & (pixel.blue256 < 80 * 256);
}

// The counts of a span add up in 16 bits, in the lanes the tests run in; rows are read in spans
// of at most 65535 pixels, which no such count overflows.
constexpr std::size_t kSpan = 0xFFFF;

VARNEK_PIXEL_LOOP std::uint16_t dark_in_span(const std::uint8_t* pixels, std::size_t count) {
  std::uint16_t dark = 0;
  for (std::size_t x = 0; x < count; ++x) {
    dark = static_cast<std::uint16_t>(dark + dark_bit(channels_at(pixels, x)));
  }
  return dark;
}

// A span of the top quarter: both counts from the same read, dark in the high half.
VARNEK_PIXEL_LOOP std::uint32_t dark_and_red_in_span(const std::uint8_t* pixels,
                                                     std::size_t count) {
  std::uint16_t dark = 0;
  std::uint16_t red = 0;
  for (std::size_t x = 0; x < count; ++x) {
    const Channels pixel = channels_at(pixels, x);
    dark = static_cast<std::uint16_t>(dark + dark_bit(pixel));
    red = static_cast<std::uint16_t>(red + red_bit(pixel));
  }
  return std::uint32_t{dark} << 16 | red;
}

struct Counts {
  std::uint64_t dark = 0;
  std::uint64_t red = 0;
};

Counts dark_in_row(const std::uint8_t* row, std::size_t width) {
  Counts counts;
  for (std::size_t x = 0; x < width; x += kSpan) {
    counts.dark += dark_in_span(row + x * 4, std::min(kSpan, width - x));
  }
  return counts;
}

Counts dark_and_red_in_row(const std::uint8_t* row, std::size_t width) {
  Counts counts;
  for (std::size_t x = 0; x < width; x += kSpan) {
    const std::uint32_t both = dark_and_red_in_span(row + x * 4, std::min(kSpan, width - x));
    counts.dark += both >> 16;
    counts.red += both & 0xFFFF;
  }
  return counts;
}

bool dark_enough(std::uint64_t dark, std::uint64_t pixels) {
  return static_cast<double>(dark) / static_cast<double>(pixels) >= kDarkShare;
}

// The fewest dark pixels whose share, as dark_enough computes it, reaches the bound: counts
// compared against it decide exactly as the share would.
std::uint64_t dark_pixels_needed(std::uint64_t pixels) {
  auto needed = static_cast<std::uint64_t>(static_cast<double>(pixels) * kDarkShare);
  while (needed > 0 && dark_enough(needed - 1, pixels)) --needed;
  while (!dark_enough(needed, pixels)) ++needed;
  return needed;
}

}  // namespace

// Only the part of the image that was read is judged: where the window lies off the screen
// there is nothing of the game to count, dark or red. Rows are read from the top, and the pass
// ends as soon as its answer is certain: without a red title in the top quarter, once enough dark
// pixels are found, or once the rows left could not make up the dark ones missing. Most frames of
// the game are decided long before the last row.
bool is_death_screen(const platform::RgbaImage& image) {
  const std::size_t height = image.height;
  if (image.width == 0 || height == 0) return false;
  if (image.rgba.size() < std::uint64_t{image.width} * height * 4) return false;
  const platform::PixelRect part =
      image.read_part.value_or(platform::PixelRect{0, 0, image.width, image.height});
  if (part.x1 > image.width || part.y1 > height || part.x1 <= part.x0 || part.y1 <= part.y0) {
    return false;
  }
  const std::size_t width = part.x1 - part.x0;
  const std::uint64_t pixels = std::uint64_t{width} * (part.y1 - part.y0);
  const auto top = static_cast<std::size_t>(static_cast<double>(height) * 0.25);
  const std::uint64_t needed = dark_pixels_needed(pixels);

  std::uint64_t dark = 0;
  std::uint64_t red = 0;
  for (std::size_t y = part.y0; y < part.y1; ++y) {
    if (y >= top && red < kRedPixels) return false;
    if (red >= kRedPixels && dark >= needed) return true;
    if (dark + (part.y1 - y) * width < needed) return false;
    const std::uint8_t* row = image.rgba.data() + (y * image.width + part.x0) * 4;
    const Counts counts =
        red < kRedPixels ? dark_and_red_in_row(row, width) : dark_in_row(row, width);
    dark += counts.dark;
    red += counts.red;
  }
  return red >= kRedPixels && dark >= needed;
}

bool is_dark_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::uint8_t pixel[4] = {red, green, blue, 255};
  return dark_bit(channels_at(pixel, 0)) != 0;
}

bool is_red_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::uint8_t pixel[4] = {red, green, blue, 255};
  return red_bit(channels_at(pixel, 0)) != 0;
}

}  // namespace varnek::death_detector
