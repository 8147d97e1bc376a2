// A connection to the X server for one operation of the desktop services (windows, capture,
// keys). Each operation opens its own, on the calling thread, so that callers on several threads
// never share Xlib state. X errors on these connections are recorded instead of ending the
// process, and read back with sync().
#pragma once

// Every Xlib header the desktop services use comes in here, before Xlib's Status macro is
// taken back: a header included after that would miss it, and the macro would hide
// varnek::Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Status

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace varnek::platform::x11 {

class Connection {
 public:
  // The display named by DISPLAY.
  static Result<Connection> open();

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  Display* display() const { return state_->display; }
  Window root() const { return DefaultRootWindow(state_->display); }

  // Waits until the server has handled every request sent so far; the code of the first X error
  // since the last sync (or since the connection opened), or Success. The record is cleared.
  int sync();

  // The atom of the name, created when the server does not know it yet.
  Atom atom(const char* name) const;

 public:
  // What the error handler sees of a connection.
  struct State {
    Display* display = nullptr;
    // Written by the error handler, which runs on this thread while a request of ours is
    // answered.
    int first_error = 0;
  };

 private:
  explicit Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}

  std::unique_ptr<State> state_;
};

// A window property as the server keeps it. Format 32 items arrive as longs, as Xlib hands them.
struct Property {
  Atom type = 0;  // None: the window has no such property
  int format = 0;
  std::vector<unsigned char> bytes;  // format 8
  std::vector<unsigned long> items;  // format 32
};

// The whole property; none when the request failed (the window is gone).
std::optional<Property> read_property(const Connection& connection, Window window, Atom name);

// The text of one of the server's character encodings (STRING, UTF8_STRING, COMPOUND_TEXT) as
// UTF-8, invalid sequences replaced.
std::string text_of(const Connection& connection, const Property& property);

}  // namespace varnek::platform::x11
