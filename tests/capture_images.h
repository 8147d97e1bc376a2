// Test images for the marker search and the scripted desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/headless/desktop_script.h"
#include "platform/screen_capture.h"

namespace varnek::testing {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline constexpr Rgba kMarkerRed{230, 20, 20, 255};
inline constexpr Rgba kMapGrey{90, 100, 95, 255};

inline platform::RgbaImage filled(std::uint32_t width, std::uint32_t height,
                                  Rgba colour = kMapGrey) {
  platform::RgbaImage image{width, height, {}};
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = colour.r;
    image.rgba[i + 1] = colour.g;
    image.rgba[i + 2] = colour.b;
    image.rgba[i + 3] = colour.a;
  }
  return image;
}

// Paints the rectangle [x, x + w) × [y, y + h), clipped to the image.
inline void paint(platform::RgbaImage& image, std::int64_t x, std::int64_t y, std::int64_t w,
                  std::int64_t h, Rgba colour = kMarkerRed) {
  for (std::int64_t row = y; row < y + h; ++row) {
    for (std::int64_t column = x; column < x + w; ++column) {
      if (row < 0 || column < 0 || row >= image.height || column >= image.width) continue;
      const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 4;
      image.rgba[at] = colour.r;
      image.rgba[at + 1] = colour.g;
      image.rgba[at + 2] = colour.b;
      image.rgba[at + 3] = colour.a;
    }
  }
}

// A full-HD capture of the open map with a 7×7 marker centred on the pixel (x, y).
inline platform::RgbaImage map_with_marker(std::uint32_t x, std::uint32_t y) {
  auto image = filled(1920, 1080);
  paint(image, std::int64_t{x} - 3, std::int64_t{y} - 3, 7, 7);
  return image;
}

inline platform::headless::ScriptedWindow window(
    platform::WindowHandle handle, std::optional<std::string> title,
    std::optional<std::string> application = "",
    std::optional<platform::RgbaImage> image = std::nullopt) {
  platform::headless::ScriptedWindow w;
  w.handle = handle;
  w.title = std::move(title);
  w.application = std::move(application);
  w.image = image ? std::move(image) : std::optional(filled(64, 64));
  return w;
}

}  // namespace varnek::testing
