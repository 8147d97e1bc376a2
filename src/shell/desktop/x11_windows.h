// The program's windows as the X server stacks them, and the root window's events, for the
// windows that the window manager does not manage (always_on_top.h). Main thread only.
#pragma once

#include <vector>

#include "shell/desktop/x11.h"

namespace varnek::shell::desktop {

// The children of a window from the bottom of its stacking to the top; none once it is gone.
std::vector<Window> children_of(Display* xdisplay, Window window);

// The root's child that holds the window: the window itself, or the frame of a window manager
// that frames it; None once the window is gone.
Window root_child_of(Display* xdisplay, Window window);

// Whether the window is one that a window manager manages (it carries WM_STATE) or holds one
// within two levels, as a frame does (override-redirect under some managers).
bool holds_client(Display* xdisplay, Window window);

// The root's children that hold the program's windows, frames included. A window need not be
// shown yet: a window manager maps the frame before the program learns that the window in it is
// mapped. Only those that are shown count where the stacking is read.
std::vector<Window> own_root_children(GdkDisplay* display);

// Has GDK select the stacking of the root's children and the root's properties, besides what it
// selects there already. A client message to the root (a request to the window manager) comes
// with them too.
void select_root_events(GdkDisplay* display);

// Selects the root's events as above and passes them through the filter, on the default display;
// answers that display, or null where it is not X11 (and nothing is watched).
GdkDisplay* watch_root(GdkFilterFunc filter, gpointer data);
// Takes the filter off the root window of the display that watch_root answered.
void unwatch_root(GdkDisplay* display, GdkFilterFunc filter, gpointer data);

}  // namespace varnek::shell::desktop
