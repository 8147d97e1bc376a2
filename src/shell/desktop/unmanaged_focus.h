// The keyboard focus of an unmanaged window (always_on_top.h) on X11. The window manager gives
// such a window no focus, and does not see it take the focus either: it still counts the window
// that had the focus before as the focused one, and may not give the focus back when the user
// clicks into that window again or when it is activated. So the program gives the focus (on a
// click into the window, or when asked to), and gives it back: when the window is hidden or lets
// the pointer through while it holds the focus, when the user clicks into the window that had
// the focus before (into any other program's window, where the keyboard followed the pointer
// before), and when that window is activated (_NET_ACTIVE_WINDOW) while the window manager takes
// it for the active one already. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace varnek::shell::desktop {

class UnmanagedFocus {
 public:
  UnmanagedFocus() = default;
  ~UnmanagedFocus();
  UnmanagedFocus(const UnmanagedFocus&) = delete;
  UnmanagedFocus& operator=(const UnmanagedFocus&) = delete;

  // Gives the window the keyboard focus, as a window manager would for a managed one.
  void give_focus(GtkWindow* window, guint32 time);
  // Gives the focus back to the window that had it before, when this window holds it; where that
  // one is gone, or the keyboard followed the pointer before, to the window under the pointer.
  void hand_focus_back(GtkWindow* window);

 private:
  static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void forget(GtkWidget* widget, gpointer self);
  void listen(GdkDisplay* display, bool on);

  GdkDisplay* display_ = nullptr;
  // The windows that took the focus, whose leaving it is followed.
  std::vector<GtkWindow*> windows_;
  int input_extension_ = -1;
  bool listening_ = false;
};

}  // namespace varnek::shell::desktop
