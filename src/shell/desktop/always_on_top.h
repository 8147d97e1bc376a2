// Always on top on X11, over a focused full-screen game too. A window manager answers a managed
// window's raise by its own layering, and several put a focused full-screen window above the
// "keep above" layer: the game would cover the overlay at its first click. A window that the
// manager does not manage (override-redirect) is stacked by the X server alone, so such a window
// is restacked by the program whenever the stacking of the screen changes; being restacked never
// moves the keyboard focus (see unmanaged_focus.h for how it gets and gives up the focus).
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace varnek::shell::desktop {

// Takes a realised window that has never been mapped out of the window manager's hands; false
// where that cannot be done (a display that is not X11), and the window stays managed.
bool make_unmanaged(GtkWindow* window);

// Keeps unmanaged windows just above the highest window they must be above: one that the window
// manager stacks (or, without one, another program's ordinary window). Never higher: another
// program's override-redirect windows above them (menus, notifications, a screen locker) stay
// above, and so do the program's own windows that are shown or raised above them (its settings,
// say), under which they go. Against a window that no window manager stacks and that takes the
// top back at once, again and again (one that raises itself whenever it is covered, as without a
// manager), it gives up until another window changes.
// Main thread only; nothing on a display that is not X11.
class AlwaysOnTop {
 public:
  AlwaysOnTop();
  ~AlwaysOnTop();
  AlwaysOnTop(const AlwaysOnTop&) = delete;
  AlwaysOnTop& operator=(const AlwaysOnTop&) = delete;

  // Keeps an unmanaged window on top, or stops doing so.
  void keep_on_top(GtkWindow* window, bool on_top);
  // Puts a kept window above the other kept ones (as a click raises a managed window) and tries
  // again where it gave up.
  void raise(GtkWindow* window);

 private:
  // An X window's id, as Xlib's Window.
  using XWindow = unsigned long;

  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent* event, gpointer self);
  static void forget(GtkWidget* widget, gpointer self);
  void changed(XWindow window, bool mapped);
  void restack_soon();
  void restack();
  std::vector<XWindow> kept_shown() const;
  bool is_kept(XWindow window) const;

  GdkDisplay* display_ = nullptr;
  std::vector<GtkWindow*> kept_;
  guint pending_ = 0;
  // Windows of the program were shown or restacked: the next look puts the kept windows under
  // whatever went between them and the highest window they must be above.
  bool settle_ = false;
  // Windows unknown to GDK that changed since the last look: frames of the program's windows
  // among them settle the stacking too.
  std::vector<XWindow> changed_;
  // The window that the kept ones were last put above, when, and how many times in a row it
  // took the top back at once; the window given up against.
  XWindow placed_over_ = 0;
  gint64 placed_at_ = 0;
  int take_backs_ = 0;
  XWindow given_up_to_ = 0;
};

}  // namespace varnek::shell::desktop
