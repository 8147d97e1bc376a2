#include "shell/desktop/always_on_top.h"

#include <algorithm>
#include <vector>

#include "shell/desktop/x11.h"

namespace varnek::shell::desktop {
namespace {

std::vector<GtkWindow*>& kept_windows() {
  static std::vector<GtkWindow*> windows;
  return windows;
}

guint pending_restack = 0;

// A window the kept ones must be above: one the window manager stacks (or, without one, another
// program's), shown. Windows of this program are stacked as the user and the program stack them,
// and other programs' override-redirect windows (menus, notifications, a screen locker) are left
// above: fighting over the top with another program's raises would never end.
bool must_be_below(GdkDisplay* display, Window window) {
  if (gdk_x11_window_lookup_for_display(display, window) != nullptr) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes) == 0) return false;
  return attributes.map_state == IsViewable && !attributes.override_redirect;
}

// Raises the kept windows that are shown, in their own stacking order, when a window they must
// be above is stacked over any of them. Their own raise changes the stacking once more, and the
// next look finds nothing to do.
gboolean restack(gpointer) {
  pending_restack = 0;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return G_SOURCE_REMOVE;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  std::vector<Window> ours;
  for (GtkWindow* window : kept_windows()) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      ours.push_back(GDK_WINDOW_XID(gdk_window));
    }
  }
  if (ours.empty()) return G_SOURCE_REMOVE;
  auto is_ours = [&ours](Window window) {
    return std::find(ours.begin(), ours.end(), window) != ours.end();
  };

  gdk_x11_display_error_trap_push(display);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(xdisplay, DefaultRootWindow(xdisplay), &root, &parent, &children, &count) != 0) {
    // From the bottom to the top.
    const std::vector<Window> stacked(children, children + count);
    XFree(children);
    const auto lowest = std::find_if(stacked.begin(), stacked.end(), is_ours);
    const bool covered =
        lowest != stacked.end() && std::any_of(lowest + 1, stacked.end(), [&](Window window) {
          return !is_ours(window) && must_be_below(display, window);
        });
    if (covered) {
      for (Window window : stacked) {
        if (is_ours(window)) XRaiseWindow(xdisplay, window);
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return G_SOURCE_REMOVE;
}

void restack_soon() {
  if (pending_restack == 0) pending_restack = g_idle_add(restack, nullptr);
}

// The stacking of the root's children changed (a window was mapped, raised or lowered), or the
// window manager made another window the active one, which it may raise later in its own way.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  const Window root = DefaultRootWindow(event->xany.display);
  bool changed = false;
  switch (event->type) {
    case ConfigureNotify:
      changed = event->xconfigure.event == root;
      break;
    case MapNotify:
      changed = event->xmap.event == root;
      break;
    case CirculateNotify:
      changed = event->xcirculate.event == root;
      break;
    case PropertyNotify:
      changed = event->xproperty.window == root &&
                event->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_ACTIVE_WINDOW");
      break;
    default:
      break;
  }
  if (changed && !kept_windows().empty()) restack_soon();
  return GDK_FILTER_CONTINUE;
}

void watch_stacking(GdkDisplay* display) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(xdisplay);
  // Added to what GDK already selects on the root window.
  XWindowAttributes attributes;
  long mask = SubstructureNotifyMask | PropertyChangeMask;
  if (XGetWindowAttributes(xdisplay, root, &attributes) != 0) mask |= attributes.your_event_mask;
  XSelectInput(xdisplay, root, mask);
  gdk_window_add_filter(nullptr, on_x_event, nullptr);
}

void forget(GtkWidget* widget, gpointer) {
  auto& windows = kept_windows();
  windows.erase(std::remove(windows.begin(), windows.end(), GTK_WINDOW(widget)), windows.end());
}

}  // namespace

bool make_unmanaged(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  gdk_window_set_override_redirect(gdk_window, TRUE);
  return true;
}

void keep_on_top(GtkWindow* window, bool on_top) {
  auto& windows = kept_windows();
  const auto found = std::find(windows.begin(), windows.end(), window);
  if (on_top && found == windows.end()) {
    watch_stacking(gtk_widget_get_display(GTK_WIDGET(window)));
    windows.push_back(window);
    g_signal_connect(window, "destroy", G_CALLBACK(forget), nullptr);
    restack_soon();
  } else if (!on_top && found != windows.end()) {
    windows.erase(found);
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(forget), nullptr);
  }
}

}  // namespace varnek::shell::desktop
