// Reading pixels off the screen: a rectangle of the root window, as it is shown, to RGBA.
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

// The area as shown on the screen, overlapping windows included. Parts outside the screen are
// opaque black, so the image always has the area's size. The image is made in storage when it is
// given (see capture_window), every byte written over.
Result<RgbaImage> grab_area(Connection& connection, Area area, GrabMethod method = GrabMethod::Best,
                            std::vector<std::uint8_t> storage = {});

}  // namespace varnek::platform::x11
