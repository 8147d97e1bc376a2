#include "death_detector/death_heuristic.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnek::death_detector {

namespace {

constexpr double kDarkShare = 0.55;
constexpr std::uint64_t kRedPixels = 80;

// A pixel is read as one 32-bit word; these are the shifts of its channels in that word.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kRed = kLittle ? 0 : 24;
constexpr int kGreen = kLittle ? 8 : 16;
constexpr int kBlue = kLittle ? 16 : 8;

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

inline std::uint32_t is_red(std::uint32_t pixel) {
  auto r = static_cast<std::int32_t>(channel(pixel, kRed));
  auto g = static_cast<std::int32_t>(channel(pixel, kGreen));
  auto b = static_cast<std::int32_t>(channel(pixel, kBlue));
  return (r > 200) & (g < 80) & (b < 80) & (r - g > 120) & (r - b > 120);
}

// The row loops count without branches in 32-bit lanes so that they vectorise; where the
// processor has AVX2 a wider clone is chosen at load time.
#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEK_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VARNEK_ROW_CLONES
#endif

VARNEK_ROW_CLONES std::uint32_t dark_in_row(const std::uint8_t* row, std::size_t width) {
  std::uint32_t dark = 0;
  for (std::size_t x = 0; x < width; ++x) dark += is_dark(pixel_at(row, x));
  return dark;
}

// A row of the top quarter: both counts from the same read of the row.
VARNEK_ROW_CLONES std::uint64_t dark_and_red_in_row(const std::uint8_t* row, std::size_t width) {
  std::uint32_t dark = 0;
  std::uint32_t red = 0;
  for (std::size_t x = 0; x < width; ++x) {
    std::uint32_t pixel = pixel_at(row, x);
    dark += is_dark(pixel);
    red += is_red(pixel);
  }
  return std::uint64_t{dark} << 32 | red;
}

}  // namespace

bool is_death_screen(const platform::RgbaImage& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  if (width == 0 || height == 0) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (image.rgba.size() < pixels * 4) return false;
  const auto top = static_cast<std::size_t>(static_cast<double>(height) * 0.25);

  std::uint64_t dark = 0;
  std::uint64_t red = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.rgba.data() + y * width * 4;
    if (y < top) {
      std::uint64_t counts = dark_and_red_in_row(row, width);
      dark += counts >> 32;
      red += counts & 0xFFFFFFFFu;
    } else {
      dark += dark_in_row(row, width);
    }
  }
  return static_cast<double>(dark) / static_cast<double>(pixels) >= kDarkShare && red >= kRedPixels;
}

}  // namespace varnek::death_detector
