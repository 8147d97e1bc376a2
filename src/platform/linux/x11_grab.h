// Reading pixels off the screen to RGBA: a rectangle of the root window, as it is shown, or of
// the off-screen pixmap in which the server keeps a redirected window's own contents.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "platform/linux/x11_connection.h"
#include "platform/screen_capture.h"

namespace varnek::platform::x11 {

struct Area {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

enum class GrabMethod {
  Best,          // shared memory when the server offers it, else through the connection
  SharedMemory,  // MIT-SHM only: fails where it cannot be used
  Connection,    // XGetImage only
};

// Where the pixels are read from: the root window, or a redirected window's pixmap, which lies
// on the screen with its top-left corner at (x, y) and has the window's visual and depth.
struct PixelSource {
  Drawable drawable = 0;  // 0: the root window
  int x = 0;
  int y = 0;
  Visual* visual = nullptr;  // none: the screen's
  int depth = 0;
  // The whole area is read from the pixmap, also where it lies off the screen: the pixmap
  // holds all of the window.
  bool off_screen_too = false;
};

// The area as shown on the screen, overlapping windows included, or as the source holds it.
// Parts outside the screen (unless the source holds them) are opaque black and outside the
// image's read part, so the image always has the area's size. The image is made in storage when
// it is given (see capture_window), every byte written over.
Result<RgbaImage> grab_area(Connection& connection, Area area, GrabMethod method = GrabMethod::Best,
                            std::vector<std::uint8_t> storage = {}, const PixelSource& source = {});

}  // namespace varnek::platform::x11
