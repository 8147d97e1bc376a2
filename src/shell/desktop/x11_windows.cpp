#include "shell/desktop/x11_windows.h"

namespace varnek::shell::desktop {

std::vector<Window> children_of(Display* xdisplay, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(xdisplay, window, &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> all(children, children + count);
  if (children != nullptr) XFree(children);
  return all;
}

Window root_child_of(Display* xdisplay, Window window) {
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

bool holds_client(Display* xdisplay, Window window) {
  const auto holds = [xdisplay](Window w, int depth, const auto& self) -> bool {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xdisplay, w, gdk_x11_get_xatom_by_name("WM_STATE"), 0, 0, False,
                           AnyPropertyType, &type, &format, &count, &left, &data) == Success) {
      if (data != nullptr) XFree(data);
      if (type != None) return true;
    }
    if (depth == 0) return false;
    for (Window child : children_of(xdisplay, w)) {
      if (self(child, depth - 1, self)) return true;
    }
    return false;
  };
  return holds(window, 2, holds);
}

std::vector<Window> own_root_children(GdkDisplay* display) {
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  std::vector<Window> own;
  GList* toplevels = gdk_screen_get_toplevel_windows(gdk_display_get_default_screen(display));
  gdk_x11_display_error_trap_push(display);
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* window = static_cast<GdkWindow*>(item->data);
    if (!GDK_IS_X11_WINDOW(window)) continue;
    const Window child = root_child_of(xdisplay, GDK_WINDOW_XID(window));
    if (child != None) own.push_back(child);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  g_list_free(toplevels);
  return own;
}

void select_root_events(GdkDisplay* display) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  const auto wanted = GDK_STRUCTURE_MASK | GDK_SUBSTRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK;
  const GdkEventMask events = gdk_window_get_events(root);
  if ((events & wanted) != wanted) {
    gdk_window_set_events(root, static_cast<GdkEventMask>(events | wanted));
  }
}

GdkDisplay* watch_root(GdkFilterFunc filter, gpointer data) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  select_root_events(display);
  gdk_window_add_filter(gdk_screen_get_root_window(gdk_display_get_default_screen(display)), filter,
                        data);
  return display;
}

void unwatch_root(GdkDisplay* display, GdkFilterFunc filter, gpointer data) {
  gdk_window_remove_filter(gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                           filter, data);
}

}  // namespace varnek::shell::desktop
