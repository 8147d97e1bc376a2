// Always on top on X11, over a focused full-screen game too. A window manager answers a managed
// window's raise by its own layering, and several put a focused full-screen window above the
// "keep above" layer: the game would cover the overlay at its first click. A window that the
// manager does not manage (override-redirect) is stacked by the X server alone, so such a window
// is raised again by the program whenever the stacking of the screen changes; being raised never
// moves the keyboard focus (see unmanaged_focus.h for how it gets and gives up the focus).
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace varnek::shell::desktop {

// Takes a realised window that has never been mapped out of the window manager's hands; false
// where that cannot be done (a display that is not X11), and the window stays managed.
bool make_unmanaged(GtkWindow* window);

// Keeps an unmanaged window above every window the window manager stacks, or stops doing so.
void keep_on_top(GtkWindow* window, bool on_top);

}  // namespace varnek::shell::desktop
