// The keyboard focus of an unmanaged window (always_on_top.h) on X11. The window manager gives
// such a window no focus, and does not see it take the focus either: it still counts the window
// that had the focus before as the focused one, and may not give the focus back when the user
// clicks into that window again. So the program gives the focus (on a click into the window, or
// when asked to), and gives it back: when the window is hidden or lets the pointer through while
// it holds the focus, and when the user clicks into the window that had the focus before.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace varnek::shell::desktop {

// Raises the window and gives it the keyboard focus, as a window manager would for a managed one.
void raise_and_focus(GtkWindow* window, guint32 time);

// Gives the focus back to the window that had it before, when this window holds it; where that
// one is gone, the keyboard goes to the window under the pointer.
void hand_focus_back(GtkWindow* window);

}  // namespace varnek::shell::desktop
