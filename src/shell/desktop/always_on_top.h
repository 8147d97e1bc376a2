// Always on top on X11, over a focused full-screen game too. A window manager answers a managed
// window's raise by its own layering, and several put a focused full-screen window above the
// "keep above" layer: the game would cover the overlay at its first click. A window that the
// manager does not manage (override-redirect) is stacked by the X server alone, so such a window
// is raised again by the program whenever the stacking of the screen changes. The window manager
// gives it no keyboard focus either: the program gives it on a click into the window and when it
// is asked to focus it, never when it only raises it.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace varnek::shell::desktop {

// Takes a realised window that has never been mapped out of the window manager's hands; false
// where that cannot be done (a display that is not X11), and the window stays managed.
bool make_unmanaged(GtkWindow* window);

// Keeps an unmanaged window above every window the window manager stacks, or stops doing so.
void keep_on_top(GtkWindow* window, bool on_top);

// Raises an unmanaged window and gives it the keyboard focus, as a window manager would for a
// managed one.
void raise_and_focus(GtkWindow* window, guint32 time);

// The window manager does not see an unmanaged window take the focus, and may not give it back
// when the user clicks into the window that had it. An unmanaged window that is hidden or lets
// the pointer through while it holds the focus hands it back to that window (or, where that one
// is gone, to the window under the pointer).
void hand_focus_back(GtkWindow* window);

// Moves an unmanaged window with the pointer until the button held now is released, as a window
// manager moves a managed one; nothing while no button is held.
void move_with_pointer(GtkWindow* window, GdkSeat* seat, GdkDevice* pointer);

}  // namespace varnek::shell::desktop
