// A window's own pixels, whatever windows of this program are shown above it.
//
// With a compositing manager every top-level window is redirected: the server keeps its contents
// in a pixmap of its own, with nothing of the windows above, and that pixmap is read. Without
// one, the screen holds only what is on top. Where shown windows of this program cover the
// window, the program redirects the window's top-level itself (automatic redirection: the server
// goes on showing it as before, so nothing changes on the screen) and reads the pixmap once the
// window has drawn the covered part into it. It stays redirected while they cover it and is let
// go by the first capture that finds them gone. A window nothing of this program covers is read
// off the screen as it is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_grab.h"

namespace varnek::platform::x11 {

// The window as capture_window gives it (see screen_capture.h), its errors included, made in
// storage as grab_area makes an image.
Result<RgbaImage> grab_window(Connection& connection, Window window,
                              std::vector<std::uint8_t> storage);

}  // namespace varnek::platform::x11
