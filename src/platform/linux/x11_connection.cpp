#include "platform/linux/x11_connection.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "common/utf8.h"

namespace varnek::platform::x11 {
namespace {

std::mutex& connection_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Read by the error handler on whichever thread an X error arrives, GDK's included.
std::atomic<Display*> shared_display{nullptr};
// Written by the error handler while a request of ours is answered, which happens only on the
// thread that holds the connection.
int first_error = Success;

XErrorHandler previous_handler = nullptr;

// Errors on our connection are recorded for sync(); the others go to the handler that was there
// before (Xlib's own, which ends the process, or GDK's).
int on_x_error(Display* display, XErrorEvent* event) {
  if (display == shared_display.load()) {
    if (first_error == Success) first_error = event->error_code;
    return 0;
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

// Installed before main, so before GDK saves the handler it restores after each of its own
// error traps: GDK's traps keep ours in place.
const bool handler_installed = [] {
  XInitThreads();
  previous_handler = XSetErrorHandler(&on_x_error);
  return true;
}();

}  // namespace

Result<Connection> Connection::open() {
  (void)handler_installed;
  std::unique_lock lock(connection_mutex());
  Display* display = shared_display.load();
  if (display == nullptr) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      const char* name = std::getenv("DISPLAY");
      return make_error(std::string("cannot open the X display ") +
                        (name != nullptr && *name != '\0' ? name : "(DISPLAY is not set)"));
    }
    shared_display.store(display);
  }
  first_error = Success;
  return Connection(std::move(lock), display);
}

int Connection::sync() {
  XSync(display_, False);
  const int code = first_error;
  first_error = Success;
  return code;
}

Atom Connection::atom(const char* name) const {
  return XInternAtom(display_, name, False);
}

std::optional<Property> read_property(const Connection& connection, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units: ask for everything there is.
  const int status = XGetWindowProperty(connection.display(), window, name, 0, LONG_MAX / 4, False,
                                        AnyPropertyType, &type, &format, &count, &remaining, &data);
  if (status != Success) return std::nullopt;
  Property property;
  property.type = type;
  property.format = format;
  if (data != nullptr) {
    if (format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      property.items.assign(longs, longs + count);
    } else if (format == 8) {
      property.bytes.assign(data, data + count);
    }
    XFree(data);
  }
  return property;
}

namespace {

std::string latin1_to_utf8(const std::vector<unsigned char>& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string compound_text_to_utf8(const Connection& connection, const Property& property) {
  XTextProperty text{};
  text.value = const_cast<unsigned char*>(property.bytes.data());
  text.encoding = property.type;
  text.format = 8;
  text.nitems = property.bytes.size();
  char** list = nullptr;
  int count = 0;
  std::string out;
  if (Xutf8TextPropertyToTextList(connection.display(), &text, &list, &count) >= Success &&
      list != nullptr) {
    for (int i = 0; i < count; ++i) out += list[i];
    XFreeStringList(list);
    return utf8_lossy(out);
  }
  // Text the locale cannot convert is still shown, with its odd bytes replaced.
  return utf8_lossy(std::string(property.bytes.begin(), property.bytes.end()));
}

}  // namespace

std::string text_of(const Connection& connection, const Property& property) {
  if (property.type == XA_STRING) return latin1_to_utf8(property.bytes);
  if (property.type == connection.atom("COMPOUND_TEXT")) {
    return compound_text_to_utf8(connection, property);
  }
  return utf8_lossy(std::string(property.bytes.begin(), property.bytes.end()));
}

}  // namespace varnek::platform::x11
