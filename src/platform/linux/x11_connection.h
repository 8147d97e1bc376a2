// The connection of the desktop services (windows, capture, keys) to the X server: one for the
// process, handed to one thread at a time. Connections opened and closed on several threads at
// once corrupt the extension records that libXext keeps for every display, so there is one, kept
// open. X errors on it are recorded instead of ending the process, and read back with sync().
#pragma once

// Every Xlib header the desktop services use comes in here, before Xlib's Status macro is
// taken back: a header included after that would miss it, and the macro would hide
// varnek::Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Status

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace varnek::platform::x11 {

class Connection {
 public:
  // The connection to the display named by DISPLAY, for this thread alone until the value goes
  // away. It is opened on first use and kept; a failed opening is tried again on the next call.
  static Result<Connection> open();

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) = delete;
  ~Connection() = default;

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }

  // Waits until the server has handled every request sent so far; the code of the first X error
  // since the last sync (or since this thread took the connection), or Success. The record is
  // cleared.
  int sync();

  // The atom of the name, created when the server does not know it yet.
  Atom atom(const char* name) const;

 private:
  Connection(std::unique_lock<std::mutex> lock, Display* display)
      : lock_(std::move(lock)), display_(display) {}

  std::unique_lock<std::mutex> lock_;
  Display* display_;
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

// A reply of the X protocol library (XCB, which Xlib runs on), freed with free().
template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
XcbReply<Reply> owned(Reply* reply) {
  return XcbReply<Reply>(reply, &std::free);
}

// The text of one of the server's character encodings (STRING, UTF8_STRING, COMPOUND_TEXT) as
// UTF-8, invalid sequences replaced.
std::string text_of(const Connection& connection, const Property& property);

}  // namespace varnek::platform::x11
