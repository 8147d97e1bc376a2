#include "shell/desktop/unmanaged_focus.h"

#include "shell/desktop/x11.h"

namespace varnek::shell::desktop {
namespace {

// Which window had the keyboard focus before an unmanaged window took it.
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

// The root's child that holds the window: its frame, under a window manager that frames it.
Window top_level_of(Display* xdisplay, Window window) {
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(xdisplay, window, &root, &parent, &children, &count) == 0) return None;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

int input_extension = -1;

// A press of a pointer button anywhere on the screen. When an unmanaged window of this program
// holds the focus and the press goes to the window that had the focus before it, that window is
// given the focus back: the window manager, which still counts it as focused, does nothing.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != GenericEvent || event->xcookie.extension != input_extension ||
      event->xcookie.evtype != XI_RawButtonPress) {
    return GDK_FILTER_CONTINUE;
  }
  GdkDisplay* display = gdk_display_get_default();
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  GdkWindow* focused = gdk_x11_window_lookup_for_display(display, focused_window(xdisplay));
  gpointer widget = nullptr;
  if (focused != nullptr) gdk_window_get_user_data(focused, &widget);
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return GDK_FILTER_CONTINUE;
  GtkWindow* window = GTK_WINDOW(widget);
  const Window before = focus_before(window);
  if (before <= PointerRoot) return GDK_FILTER_CONTINUE;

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
  const bool into_before = under_pointer != None && top_level_of(xdisplay, before) == under_pointer;
  gdk_x11_display_error_trap_pop_ignored(display);
  if (into_before) hand_focus_back(window);
  return GDK_FILTER_CONTINUE;
}

// Raw events come to the root window whichever window the press goes to.
void watch_presses(GdkDisplay* display) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int event = 0;
  int error = 0;
  if (XQueryExtension(xdisplay, "XInputExtension", &input_extension, &event, &error) == 0) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(xdisplay, DefaultRootWindow(xdisplay), &mask, 1);
  gdk_window_add_filter(nullptr, on_x_event, nullptr);
}

}  // namespace

void raise_and_focus(GtkWindow* window, guint32 time) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  watch_presses(display);
  gdk_window_raise(gdk_window);
  const Window before = focused_window(xdisplay);
  if (before != GDK_WINDOW_XID(gdk_window)) {
    g_object_set_data(G_OBJECT(window), kFocusBefore, GSIZE_TO_POINTER(before));
  }
  // Refused while the window is not on the screen; there is nothing to focus then.
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(xdisplay, GDK_WINDOW_XID(gdk_window), RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void hand_focus_back(GtkWindow* window) {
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

}  // namespace varnek::shell::desktop
