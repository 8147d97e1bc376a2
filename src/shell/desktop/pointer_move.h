// A window manager moves only the windows it manages: an unmanaged window (always_on_top.h) that
// its page drags is moved by the program. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace varnek::shell::desktop {

// Moves the window with the pointer until the button held now is released; nothing while no
// button is held.
void move_with_pointer(GtkWindow* window, GdkSeat* seat, GdkDevice* pointer);

}  // namespace varnek::shell::desktop
