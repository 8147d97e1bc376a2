// The workspace of an unmanaged window (always_on_top.h) on X11. The window manager puts only the
// windows it manages on a workspace: the program hides an unmanaged window that is shown when the
// user switches to another workspace (_NET_CURRENT_DESKTOP) than the one where it was shown, and
// shows it again on the way back. The window stays shown for GTK meanwhile. Main thread only;
// nothing on a display that is not X11.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace varnek::shell::desktop {

class UnmanagedWorkspace {
 public:
  UnmanagedWorkspace();
  ~UnmanagedWorkspace();
  UnmanagedWorkspace(const UnmanagedWorkspace&) = delete;
  UnmanagedWorkspace& operator=(const UnmanagedWorkspace&) = delete;

  // The window was shown: it is on the current workspace from now on, and comes back if it was
  // away.
  void shown(GtkWindow* window);
  // Whether the window is shown on another workspace than the current one.
  bool away(GtkWindow* window) const;

 private:
  struct Placed {
    GtkWindow* window;
    guint32 workspace;
    bool away;
  };
  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent* event, gpointer self);
  static void forget(GtkWidget* widget, gpointer self);
  static void hidden(GtkWidget* widget, gpointer self);
  void follow(guint32 current);

  GdkDisplay* display_ = nullptr;
  std::vector<Placed> placed_;
};

}  // namespace varnek::shell::desktop
