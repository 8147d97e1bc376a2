#include "platform/linux/x11_connection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/utf8.h"

namespace varnek::platform::x11 {
namespace {

// The connections open on this thread. Xlib calls the error handler on the thread that reads
// the server's answer, which for our connections is always the thread that opened them.
thread_local std::vector<Connection::State*> open_states;

XErrorHandler previous_handler = nullptr;

// Errors on our connections are recorded for sync(); the others go to the handler that was
// there before (Xlib's own, which ends the process, or GDK's).
int on_x_error(Display* display, XErrorEvent* event) {
  for (Connection::State* state : open_states) {
    if (state->display != display) continue;
    if (state->first_error == Success) state->first_error = event->error_code;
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
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return make_error(std::string("cannot open the X display ") +
                      (name != nullptr && *name != '\0' ? name : "(DISPLAY is not set)"));
  }
  auto state = std::make_unique<State>();
  state->display = display;
  open_states.push_back(state.get());
  return Connection(std::move(state));
}

Connection::~Connection() {
  if (!state_) return;  // moved from
  // Closing flushes what is still queued; its errors must still find this connection.
  XCloseDisplay(state_->display);
  std::erase(open_states, state_.get());
}

int Connection::sync() {
  XSync(state_->display, False);
  const int code = state_->first_error;
  state_->first_error = Success;
  return code;
}

Atom Connection::atom(const char* name) const {
  return XInternAtom(state_->display, name, False);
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
