// Screen capture: one window as it appears on the screen, or a whole monitor, as RGBA pixels.
// A window's capture shows the window's own pixels where windows of this program are shown above
// it. Backends: linux/ (X11 MIT-SHM and Composite, XRandR) and headless/ (scripted images and
// failures).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/windows_list.h"

namespace varnek::platform {

// A part of an image, [x0, x1) × [y0, y1).
struct PixelRect {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

// Pixels row by row from the top, four bytes each (red, green, blue, alpha), no row padding:
// rgba.size() == width * height * 4.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  // The part that holds what was read of the window; the rest, where the window lies off the
  // screen, shows nothing of it (it is opaque black). None: the whole image.
  std::optional<PixelRect> read_part;
};

// The pixels are written into storage when it is given: the memory of an image its caller is done
// with, so that a caller that captures over and over needs no new memory each time. Every byte of
// the image returned is written by the capture.
Result<RgbaImage> capture_window(WindowHandle window, std::vector<std::uint8_t> storage = {});

using MonitorHandle = std::uint64_t;

struct MonitorEntry {
  MonitorHandle handle = 0;
  bool primary = false;
};

// The monitors in the system's order; at most one of them is marked primary.
Result<std::vector<MonitorEntry>> list_monitors();
Result<std::string> monitor_name(MonitorHandle monitor);
Result<RgbaImage> capture_monitor(MonitorHandle monitor);

}  // namespace varnek::platform
