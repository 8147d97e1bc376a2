// A window of this process, as the overlay's are: unmanaged (override-redirect), marked with this
// process's id (_NET_WM_PID), of one colour, on a connection of its own. For the X11 capture's
// tests and benchmark.
#pragma once

#include <unistd.h>

// Xlib, as the desktop services take it.
#include "platform/linux/x11_connection.h"

namespace varnek::testing_support {

class OwnWindow {
 public:
  // Shown at once, when shown is true.
  OwnWindow(int x, int y, unsigned width, unsigned height, bool shown = true)
      : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xFF00FF;  // magenta, which no test picture holds
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    const long pid = ::getpid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    show(shown);
  }
  ~OwnWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;

  // Returns once the server has mapped or unmapped it.
  void show(bool shown) {
    if (display_ == nullptr || shown == shown_) return;
    shown_ = shown;
    if (shown) {
      XMapRaised(display_, window_);
    } else {
      XUnmapWindow(display_, window_);
    }
    XEvent event;
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = 0;
  bool shown_ = false;
};

}  // namespace varnek::testing_support
