#include "death_detector/death_heuristic.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/pixel_loops.h"

namespace varnek::death_detector {

namespace {

constexpr double kDarkShare = 0.55;
constexpr std::uint64_t kRedPixels = 80;

// A pixel is read as one 32-bit word; these are the shifts of its channels in that word.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kRed = kLittle ? 0 : 24;
constexpr int kGreen = kLittle ? 8 : 16;
constexpr int kBlue = kLittle ? 16 : 8;

constexpr std::uint32_t in_channels(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red << kRed | green << kGreen | blue << kBlue;
}

inline std::uint32_t channel(std::uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

inline std::uint32_t pixel_at(const std::uint8_t* row, std::size_t x) {
  std::uint32_t pixel;
  std::memcpy(&pixel, row + x * 4, sizeof pixel);
  return pixel;
}

inline std::uint32_t is_dark(std::uint32_t pixel) {
  return 299u * channel(pixel, kRed) + 587u * channel(pixel, kGreen) +
             114u * channel(pixel, kBlue) <
         50000u;
}

// R > 200, G < 80 and B < 80; then R − G > 120 and R − B > 120 hold as well. The three tests
// run in the word at once: with green and blue inverted each reads channel >= bound for a bound
// of 128 or more, true when the channel's top bit is set and its low seven bits plus 256 − bound
// carry into the top bit (no channel's sum overflows into the next).
inline std::uint32_t is_red(std::uint32_t pixel) {
  constexpr std::uint32_t kInvert = in_channels(0, 0xFF, 0xFF);
  constexpr std::uint32_t kLow = in_channels(0x7F, 0x7F, 0x7F);
  constexpr std::uint32_t kTop = in_channels(0x80, 0x80, 0x80);
  constexpr std::uint32_t kCarry = in_channels(256 - 201, 256 - (255 - 79), 256 - (255 - 79));
  const std::uint32_t tested = pixel ^ kInvert;
  return (((tested & kLow) + kCarry) & tested & kTop) == kTop;
}

VARNEK_PIXEL_LOOP std::uint32_t dark_in_row(const std::uint8_t* row, std::size_t width) {
  std::uint32_t dark = 0;
  for (std::size_t x = 0; x < width; ++x) dark += is_dark(pixel_at(row, x));
  return dark;
}

// A row of the top quarter: both counts from the same read of the row.
VARNEK_PIXEL_LOOP std::uint64_t dark_and_red_in_row(const std::uint8_t* row, std::size_t width) {
  std::uint32_t dark = 0;
  std::uint32_t red = 0;
  for (std::size_t x = 0; x < width; ++x) {
    std::uint32_t pixel = pixel_at(row, x);
    dark += is_dark(pixel);
    red += is_red(pixel);
  }
  return std::uint64_t{dark} << 32 | red;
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

// Rows are read from the top, and the pass ends as soon as its answer is certain: without a red
// title in the top quarter, once enough dark pixels are found, or once the rows left could not
// make up the dark ones missing. Most frames of the game are decided long before the last row.
bool is_death_screen(const platform::RgbaImage& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  if (width == 0 || height == 0) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (image.rgba.size() < pixels * 4) return false;
  const auto top = static_cast<std::size_t>(static_cast<double>(height) * 0.25);
  const std::uint64_t needed = dark_pixels_needed(pixels);

  std::uint64_t dark = 0;
  std::uint64_t red = 0;
  for (std::size_t y = 0; y < height; ++y) {
    if (y >= top && red < kRedPixels) return false;
    if (red >= kRedPixels && dark >= needed) return true;
    if (dark + (height - y) * width < needed) return false;
    const std::uint8_t* row = image.rgba.data() + y * width * 4;
    if (red < kRedPixels) {
      std::uint64_t counts = dark_and_red_in_row(row, width);
      dark += counts >> 32;
      red += counts & 0xFFFFFFFFu;
    } else {
      dark += dark_in_row(row, width);
    }
  }
  return red >= kRedPixels && dark >= needed;
}

}  // namespace varnek::death_detector
