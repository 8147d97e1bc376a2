#include "shell/desktop/unmanaged_focus.h"

#include <algorithm>
#include <vector>

#include "shell/desktop/x11.h"
#include "shell/desktop/x11_windows.h"

namespace varnek::shell::desktop {
namespace {

// Which window had the keyboard focus before an unmanaged window took it: a window, or
// PointerRoot where the keyboard followed the pointer (also for no focus at all).
const char* const kFocusBefore = "varnek-focus-before";

Window focus_before(GtkWindow* window) {
  return static_cast<Window>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), kFocusBefore)));
}

Window focused_window(Display* xdisplay) {
  Window focused = None;
  int revert = 0;
  XGetInputFocus(xdisplay, &focused, &revert);
  return focused;
}

// The unmanaged window of the program that holds the focus and took it from another, if any.
GtkWindow* focused_unmanaged(GdkDisplay* display) {
  GdkWindow* focused =
      gdk_x11_window_lookup_for_display(display, focused_window(GDK_DISPLAY_XDISPLAY(display)));
  gpointer widget = nullptr;
  if (focused != nullptr) gdk_window_get_user_data(focused, &widget);
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return nullptr;
  GtkWindow* window = GTK_WINDOW(widget);
  return focus_before(window) != None ? window : nullptr;
}

Window active_window(Display* xdisplay) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  Window active = None;
  if (XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay),
                         gdk_x11_get_xatom_by_name("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &left, &data) == Success &&
      data != nullptr) {
    if (type == XA_WINDOW && format == 32 && count == 1) {
      active = *reinterpret_cast<Window*>(data);
    }
    XFree(data);
  }
  return active;
}

// A press of a pointer button anywhere on the screen. When an unmanaged window of this program
// holds the focus and the press goes to the window that had the focus before it (to a window of
// another program, where the keyboard followed the pointer), the focus goes back: the window
// manager, which still counts that window as focused, does nothing.
void pressed(UnmanagedFocus& focus, GdkDisplay* display) {
  GtkWindow* window = focused_unmanaged(display);
  if (window == nullptr) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window before = focus_before(window);
  gdk_x11_display_error_trap_push(display);
  Window root = None;
  Window under_pointer = None;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
  XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &under_pointer, &root_x, &root_y, &x,
                &y, &buttons);
  bool into_before = false;
  if (under_pointer != None && before == PointerRoot) {
    const std::vector<Window> own = own_root_children(display);
    into_before = std::find(own.begin(), own.end(), under_pointer) == own.end();
  } else if (under_pointer != None) {
    into_before = root_child_of(xdisplay, before) == under_pointer;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  if (into_before) focus.hand_focus_back(window);
}

// A request to the window manager to activate a window. Where the manager takes that window for
// the active one already, it does nothing: the focus goes to it from here.
void activated(GdkDisplay* display, Window requested) {
  GtkWindow* window = focused_unmanaged(display);
  if (window == nullptr) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  if (requested != None && active_window(xdisplay) == requested) {
    XSetInputFocus(xdisplay, requested, RevertToPointerRoot, CurrentTime);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace

UnmanagedFocus::~UnmanagedFocus() {
  if (listening_) listen(display_, false);
  for (GtkWindow* window : windows_) g_signal_handlers_disconnect_by_data(window, this);
}

void UnmanagedFocus::give_focus(GtkWindow* window, guint32 time) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window own = GDK_WINDOW_XID(gdk_window);
  const Window before = focused_window(xdisplay);
  if (before != own) {
    const Window kept = before == None ? PointerRoot : before;
    g_object_set_data(G_OBJECT(window), kFocusBefore, GSIZE_TO_POINTER(kept));
  }
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
    windows_.push_back(window);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window, "destroy", G_CALLBACK(forget), this);
  }
  listen(display, true);
  // Refused while the window is not on the screen; there is nothing to focus then.
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(xdisplay, own, RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void UnmanagedFocus::hand_focus_back(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  if (focused_window(xdisplay) != GDK_WINDOW_XID(gdk_window)) return;
  const Window before = focus_before(window);
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  if (before > PointerRoot && XGetWindowAttributes(xdisplay, before, &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    XSetInputFocus(xdisplay, before, RevertToPointerRoot, CurrentTime);
  } else {
    XSetInputFocus(xdisplay, PointerRoot, RevertToPointerRoot, CurrentTime);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

// Raw presses come to the root window whichever window the press goes to, and so do the
// requests to activate a window (client messages to the root, which the program's stacking
// selects). GDK selects no XInput events of the master devices on the root window: that mask is
// this listener's alone.
void UnmanagedFocus::listen(GdkDisplay* display, bool on) {
  if (on == listening_) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  if (input_extension_ < 0) {
    int event = 0;
    int error = 0;
    if (XQueryExtension(xdisplay, "XInputExtension", &input_extension_, &event, &error) == 0) {
      input_extension_ = -1;
      return;
    }
  }
  display_ = display;
  listening_ = on;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(xdisplay, DefaultRootWindow(xdisplay), &mask, 1);
  if (on) {
    select_root_events(display);
    gdk_window_add_filter(nullptr, on_event, this);
  } else {
    gdk_window_remove_filter(nullptr, on_event, this);
  }
}

// The focus left a window of the program: the presses are no concern of it until it takes the
// focus again.
gboolean UnmanagedFocus::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* focus = static_cast<UnmanagedFocus*>(self);
  if (focus->listening_ &&
      gdk_x11_window_lookup_for_display(
          focus->display_, focused_window(GDK_DISPLAY_XDISPLAY(focus->display_))) == nullptr) {
    focus->listen(focus->display_, false);
  }
  return FALSE;
}

void UnmanagedFocus::forget(GtkWidget* widget, gpointer self) {
  auto& windows = static_cast<UnmanagedFocus*>(self)->windows_;
  windows.erase(std::remove(windows.begin(), windows.end(), GTK_WINDOW(widget)), windows.end());
}

GdkFilterReturn UnmanagedFocus::on_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  auto* focus = static_cast<UnmanagedFocus*>(self);
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == GenericEvent && event->xcookie.extension == focus->input_extension_ &&
      event->xcookie.evtype == XI_RawButtonPress) {
    pressed(*focus, focus->display_);
  } else if (event->type == ClientMessage &&
             event->xclient.message_type == gdk_x11_get_xatom_by_name("_NET_ACTIVE_WINDOW")) {
    activated(focus->display_, event->xclient.window);
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace varnek::shell::desktop
