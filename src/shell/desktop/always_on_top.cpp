#include "shell/desktop/always_on_top.h"

#include <algorithm>
#include <utility>

#include "shell/desktop/x11_windows.h"

namespace varnek::shell::desktop {
namespace {

// A window that no window manager stacks and that is above the kept ones again within this time
// after they were put above it has taken the top back at once; after this many times in a row,
// the program gives up.
constexpr gint64 kTakeBackMicroseconds = 100 * 1000;
constexpr int kTakeBacksBeforeGivingUp = 5;

bool contains(const std::vector<Window>& windows, Window window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

bool make_unmanaged(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  gdk_window_set_override_redirect(gdk_window, TRUE);
  return true;
}

AlwaysOnTop::AlwaysOnTop() : display_(watch_root(on_root_event, this)) {}

AlwaysOnTop::~AlwaysOnTop() {
  if (display_ == nullptr) return;
  unwatch_root(display_, on_root_event, this);
  if (pending_ != 0) g_source_remove(pending_);
  for (GtkWindow* window : kept_) g_signal_handlers_disconnect_by_data(window, this);
}

void AlwaysOnTop::keep_on_top(GtkWindow* window, bool on_top) {
  if (display_ == nullptr) return;
  const auto found = std::find(kept_.begin(), kept_.end(), window);
  if (on_top && found == kept_.end()) {
    kept_.push_back(window);
    g_signal_connect(window, "destroy", G_CALLBACK(forget), this);
    restack_soon();
  } else if (!on_top && found != kept_.end()) {
    kept_.erase(found);
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(forget), this);
  }
}

void AlwaysOnTop::raise(GtkWindow* window) {
  if (display_ == nullptr) return;
  given_up_to_ = None;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const std::vector<Window> kept = kept_shown();
  if (gdk_window != nullptr && contains(kept, GDK_WINDOW_XID(gdk_window))) {
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display_);
    const Window own = GDK_WINDOW_XID(gdk_window);
    gdk_x11_display_error_trap_push(display_);
    const std::vector<Window> stacked = children_of(xdisplay, DefaultRootWindow(xdisplay));
    const auto highest =
        std::find_if(stacked.rbegin(), stacked.rend(), [&](Window w) { return contains(kept, w); });
    if (highest != stacked.rend() && *highest != own) {
      XWindowChanges changes{};
      changes.sibling = *highest;
      changes.stack_mode = Above;
      XConfigureWindow(xdisplay, own, CWSibling | CWStackMode, &changes);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
  }
  restack_soon();
}

void AlwaysOnTop::forget(GtkWidget* widget, gpointer self) {
  auto& kept = static_cast<AlwaysOnTop*>(self)->kept_;
  kept.erase(std::remove(kept.begin(), kept.end(), GTK_WINDOW(widget)), kept.end());
}

// The stacking of the root's children changed (a window was mapped, raised or lowered), or the
// window manager made another window the active one, which it may raise later in its own way.
GdkFilterReturn AlwaysOnTop::on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  switch (event->type) {
    case ConfigureNotify:
      static_cast<AlwaysOnTop*>(self)->changed(event->xconfigure.window, false);
      break;
    case MapNotify:
      static_cast<AlwaysOnTop*>(self)->changed(event->xmap.window, true);
      break;
    case CirculateNotify:
      static_cast<AlwaysOnTop*>(self)->changed(event->xcirculate.window, false);
      break;
    case PropertyNotify:
      if (event->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_ACTIVE_WINDOW")) {
        static_cast<AlwaysOnTop*>(self)->changed(None, false);
      }
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

void AlwaysOnTop::changed(Window window, bool mapped) {
  if (kept_.empty()) return;
  const bool kept = is_kept(window);
  // The window given up against takes the top back again, or the kept ones move: nothing that
  // would end otherwise this time.
  if (given_up_to_ != None) {
    if (window == given_up_to_ || (kept && !mapped)) return;
    given_up_to_ = None;
  }
  if (window != None && gdk_x11_window_lookup_for_display(display_, window) != nullptr) {
    // GDK raises a window to the very top as it maps it.
    settle_ = settle_ || !kept || mapped;
  } else if (window != None && !contains(changed_, window)) {
    changed_.push_back(window);
  }
  restack_soon();
}

void AlwaysOnTop::restack_soon() {
  if (pending_ != 0) return;
  pending_ = g_idle_add(
      +[](gpointer self) {
        static_cast<AlwaysOnTop*>(self)->restack();
        return G_SOURCE_REMOVE;
      },
      this);
}

std::vector<Window> AlwaysOnTop::kept_shown() const {
  std::vector<Window> shown;
  for (GtkWindow* window : kept_) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window != nullptr && gdk_window_is_visible(gdk_window)) {
      shown.push_back(GDK_WINDOW_XID(gdk_window));
    }
  }
  return shown;
}

bool AlwaysOnTop::is_kept(Window window) const {
  return std::any_of(kept_.begin(), kept_.end(), [window](GtkWindow* kept) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(kept));
    return gdk_window != nullptr && GDK_WINDOW_XID(gdk_window) == window;
  });
}

// Puts the kept windows that are shown, in their own stacking order, just above the highest
// window they must be above, when one of those is above any of them (or, as the program's own
// windows changed, when anything else went between). Their own restacking changes the stacking
// once more, and the next look finds nothing to do.
void AlwaysOnTop::restack() {
  pending_ = 0;
  bool settle = std::exchange(settle_, false);
  const std::vector<Window> changed = std::exchange(changed_, {});
  const std::vector<Window> kept = kept_shown();
  if (kept.empty()) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  const std::vector<Window> own = own_root_children(display_);
  settle = settle || std::any_of(changed.begin(), changed.end(),
                                 [&own](Window window) { return contains(own, window); });
  const std::vector<Window> stacked = children_of(xdisplay, DefaultRootWindow(xdisplay));

  // From the top down to the highest window the kept ones must be above: one that another
  // program shows and the window manager stacks (a frame, override-redirect under some managers),
  // or any ordinary one without a manager.
  std::size_t kept_seen = 0;
  bool between = false;
  Window below = None;
  for (auto it = stacked.rbegin(); it != stacked.rend() && below == None; ++it) {
    if (contains(kept, *it)) {
      ++kept_seen;
      continue;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(xdisplay, *it, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    if (!contains(own, *it) && (!attributes.override_redirect || holds_client(xdisplay, *it))) {
      below = *it;
    } else if (kept_seen > 0) {
      between = true;
    }
  }
  const bool covered = kept_seen < kept.size();
  const gint64 now = g_get_monotonic_time();
  // A window manager raises the windows it manages as the user asks (as fast as the user
  // clicks); only a window that no manager stacks raises itself.
  if (covered && below == placed_over_ && now - placed_at_ < kTakeBackMicroseconds &&
      !holds_client(xdisplay, below)) {
    if (++take_backs_ >= kTakeBacksBeforeGivingUp) given_up_to_ = below;
  } else if (covered) {
    take_backs_ = 0;
  }
  if ((covered || (settle && between)) && given_up_to_ == None) {
    // The first just above that window (the lowest of all without one), each next just above
    // the one before.
    Window sibling = below;
    for (Window window : stacked) {
      if (!contains(kept, window)) continue;
      XWindowChanges changes{};
      changes.sibling = sibling;
      changes.stack_mode = sibling != None ? Above : Below;
      XConfigureWindow(xdisplay, window, sibling != None ? CWSibling | CWStackMode : CWStackMode,
                       &changes);
      sibling = window;
    }
    placed_over_ = below;
    placed_at_ = now;
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
}

}  // namespace varnek::shell::desktop
