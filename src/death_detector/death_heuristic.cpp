#include "death_detector/death_heuristic.h"

#include <cstddef>
#include <cstdint>

namespace varnek::death_detector {

namespace {

constexpr double kDarkShare = 0.55;
constexpr std::uint64_t kRedPixels = 80;

// Branch-free counts, so that the compiler can vectorise the rows.
inline std::uint32_t is_dark(const std::uint8_t* p) {
  std::uint32_t luma = 299u * p[0] + 587u * p[1] + 114u * p[2];
  return luma < 50000u ? 1u : 0u;
}

inline std::uint32_t is_red(const std::uint8_t* p) {
  std::int32_t r = p[0];
  std::int32_t g = p[1];
  std::int32_t b = p[2];
  return (r > 200) & (g < 80) & (b < 80) & (r - g > 120) & (r - b > 120);
}

}  // namespace

bool is_death_screen(const platform::RgbaImage& image) {
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  if (width == 0 || height == 0) return false;
  const std::uint64_t pixels = width * height;
  if (image.rgba.size() < pixels * 4) return false;
  const auto top = static_cast<std::uint64_t>(static_cast<double>(height) * 0.25);
  const std::uint8_t* data = image.rgba.data();
  const std::size_t top_end = static_cast<std::size_t>(top * width * 4);
  const std::size_t end = static_cast<std::size_t>(pixels * 4);

  std::uint64_t dark = 0;
  std::uint64_t red = 0;
  for (std::size_t i = 0; i < top_end; i += 4) {
    dark += is_dark(data + i);
    red += is_red(data + i);
  }
  for (std::size_t i = top_end; i < end; i += 4) dark += is_dark(data + i);

  return static_cast<double>(dark) / static_cast<double>(pixels) >= kDarkShare && red >= kRedPixels;
}

}  // namespace varnek::death_detector
