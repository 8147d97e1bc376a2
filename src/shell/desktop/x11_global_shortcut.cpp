#include "shell/desktop/x11_global_shortcut.h"

#include <X11/XKBlib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>

#include "shell/desktop/main_thread.h"
#include "shell/desktop/x11.h"
#include "shell/desktop/x11_keys.h"

namespace varnek::shell::desktop {
namespace {

constexpr unsigned int kRelevantModifiers = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned int x_modifiers(std::uint8_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kModCtrl) mask |= ControlMask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bit that Num Lock sets on this server's keyboard map (usually Mod2).
unsigned int num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  unsigned int mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// A grab must also hold while Caps Lock or Num Lock is on, each lock being a modifier bit.
std::array<unsigned int, 4> lock_variants(Display* display) {
  const unsigned int num = num_lock_mask(display);
  return {0u, LockMask, num, LockMask | num};
}

GdkDisplay* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

std::string describe_x_error(int code, const Shortcut& shortcut) {
  const std::string combo = shortcut_to_string(shortcut);
  if (code == BadAccess) {
    return "HotKey " + combo + " is already registered by another application (X error BadAccess)";
  }
  return "failed to register hotkey " + combo + " (X error " + std::to_string(code) + ")";
}

// The time of the press of the same key that waits right behind a release: the server sends
// the two halves of a repeat together, so a repeat's press is in the queue by then.
std::optional<unsigned long> queued_press_time(const XKeyEvent& release) {
  if (XEventsQueued(release.display, QueuedAfterReading) == 0) return std::nullopt;
  XEvent next;
  XPeekEvent(release.display, &next);
  if (next.type != KeyPress || next.xkey.keycode != release.keycode) return std::nullopt;
  return next.xkey.time;
}

GdkFilterReturn filter_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return static_cast<X11GlobalShortcut*>(data)->dispatch(xevent) ? GDK_FILTER_REMOVE
                                                                 : GDK_FILTER_CONTINUE;
}

}  // namespace

X11GlobalShortcut::X11GlobalShortcut(Handler handler) : handler_(std::move(handler)) {
  // Detectable auto-repeat is a setting of each client connection: the one holding the grabs
  // is GDK's. A server without it repeats with release and press pairs, which dispatch also
  // recognises.
  if (GdkDisplay* display = x11_display()) {
    Bool supported = False;
    XkbSetDetectableAutoRepeat(GDK_DISPLAY_XDISPLAY(display), True, &supported);
  }
  gdk_window_add_filter(nullptr, filter_event, this);
}

X11GlobalShortcut::~X11GlobalShortcut() {
  gdk_window_remove_filter(nullptr, filter_event, this);
}

Status X11GlobalShortcut::register_shortcut(const Shortcut& shortcut) {
  return call_on_main([this, &shortcut] { return grab(shortcut); });
}

Status X11GlobalShortcut::unregister_shortcut(const Shortcut& shortcut) {
  return call_on_main([this, &shortcut] { return ungrab(shortcut); });
}

bool X11GlobalShortcut::is_registered(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  return std::any_of(grabs_.begin(), grabs_.end(),
                     [&](const Grab& g) { return g.shortcut == shortcut; });
}

Status X11GlobalShortcut::grab(const Shortcut& shortcut) {
  if (is_registered(shortcut)) {
    return make_error("HotKey already registered: " + shortcut_to_string(shortcut));
  }
  GdkDisplay* gdk_display = x11_display();
  if (!gdk_display) return make_error("global shortcuts need an X11 display");
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const auto keysym = keysym_for_key(shortcut.key);
  const KeyCode keycode = keysym ? XKeysymToKeycode(display, *keysym) : 0;
  if (keycode == 0) return make_error("no key on this keyboard for " + shortcut.key);

  const ::Window root = DefaultRootWindow(display);
  const unsigned int modifiers = x_modifiers(shortcut.modifiers);
  const auto variants = lock_variants(display);
  // Another client holding the combination answers BadAccess, which arrives asynchronously:
  // the trap syncs with the server and hands the error back here.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned int lock : variants) {
    XGrabKey(display, keycode, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(gdk_display);
  if (error != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned int lock : variants) XUngrabKey(display, keycode, modifiers | lock, root);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return make_error(describe_x_error(error, shortcut));
  }
  std::lock_guard lock(mutex_);
  grabs_.push_back({shortcut, keycode, modifiers});
  return {};
}

Status X11GlobalShortcut::ungrab(const Shortcut& shortcut) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(grabs_.begin(), grabs_.end(),
                         [&](const Grab& g) { return g.shortcut == shortcut; });
  if (it == grabs_.end()) {
    return make_error("HotKey not registered: " + shortcut_to_string(shortcut));
  }
  const Grab grab = *it;
  grabs_.erase(it);
  const bool key_still_grabbed = std::any_of(
      grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.keycode == grab.keycode; });
  lock.unlock();
  if (!key_still_grabbed) held_.forget(static_cast<unsigned int>(grab.keycode));
  GdkDisplay* gdk_display = x11_display();
  if (!gdk_display) return {};
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const ::Window root = DefaultRootWindow(display);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned int variant : lock_variants(display)) {
    XUngrabKey(display, grab.keycode, grab.modifiers | variant, root);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return {};
}

bool X11GlobalShortcut::dispatch(const void* raw) {
  const auto* event = static_cast<const XEvent*>(raw);
  if (event->type != KeyPress && event->type != KeyRelease) return false;
  const XKeyEvent& key = event->xkey;
  if (key.window != key.root) return false;
  const bool press = key.type == KeyPress;
  // A held key acts once: its repeats are taken out here, whatever the auto-repeat setting.
  bool ours = false;
  if (press) {
    if (held_.repeats(key.keycode, key.time)) return true;
  } else if (held_.held(key.keycode)) {
    if (!held_.release(key.keycode, key.time, queued_press_time(key))) return true;
    // The end of a press that acted, also when a modifier was let go first.
    ours = true;
  }
  const unsigned int modifiers = key.state & kRelevantModifiers;
  std::optional<Shortcut> hit;
  {
    std::lock_guard lock(mutex_);
    for (const Grab& g : grabs_) {
      if (static_cast<unsigned int>(g.keycode) == key.keycode && g.modifiers == modifiers) {
        hit = g.shortcut;
      }
    }
  }
  if (!hit) return ours;
  if (press) held_.press(key.keycode);
  const ShortcutState state = press ? ShortcutState::Pressed : ShortcutState::Released;
  // Leave the event filter before the handler runs: it may show windows or grab other keys.
  post_to_main([this, shortcut = *hit, state] { handler_(shortcut, state); });
  return true;
}

}  // namespace varnek::shell::desktop
