// Keys into other programs on X11: XTest fakes typing into the server's input queue, and
// XSendEvent hands key events to one window without touching the focus.
#include "platform/keyboard.h"

#include <optional>

#include "platform/linux/x11_connection.h"

namespace varnek::platform {
namespace {

using x11::Connection;

// The virtual keys the system presses: letters, digits and the function keys F1 to F12.
// Letters map to their lower-case keysyms, which sit on the key's first level, so no Shift is
// implied.
std::optional<KeySym> keysym_for(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  if (key >= 0x70 && key <= 0x7B) return XK_F1 + (key - 0x70);
  return std::nullopt;
}

std::optional<KeyCode> keycode_for(const Connection& c, VirtualKey key) {
  auto keysym = keysym_for(key);
  if (!keysym) return std::nullopt;
  const KeyCode code = XKeysymToKeycode(c.display(), *keysym);
  if (code == 0) return std::nullopt;  // the keyboard map has no key for it
  return code;
}

}  // namespace

// X key events have no repeat count, scan code or transition bits: the key data has nowhere to
// go, and the key and the action say all the event can.
bool post_key_message(WindowHandle window, KeyAction action, VirtualKey key,
                      std::uint32_t /*key_data*/) {
  auto connection = Connection::open();
  if (!connection) return false;
  Display* display = connection->display();
  auto code = keycode_for(*connection, key);
  if (!code) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;

  XEvent event{};
  XKeyEvent& k = event.xkey;
  k.type = action == KeyAction::Down ? KeyPress : KeyRelease;
  k.display = display;
  k.window = window;
  k.root = attributes.root;
  k.subwindow = None;
  k.time = CurrentTime;
  k.keycode = *code;
  k.same_screen = True;
  const long mask = action == KeyAction::Down ? KeyPressMask : KeyReleaseMask;
  if (XSendEvent(display, window, False, mask, &event) == 0) return false;
  return connection->sync() == Success;
}

std::size_t send_input(std::span<const KeyInput> events) {
  auto connection = Connection::open();
  if (!connection) return 0;
  Display* display = connection->display();
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return 0;
  // Events stay in order: the sequence ends at the first key the keyboard map cannot type.
  std::size_t inserted = 0;
  for (const KeyInput& input : events) {
    auto code = keycode_for(*connection, input.key);
    if (!code) break;
    if (!XTestFakeKeyEvent(display, *code, input.action == KeyAction::Down, CurrentTime)) break;
    ++inserted;
  }
  if (connection->sync() != Success) return 0;
  return inserted;
}

}  // namespace varnek::platform
