// Keeps a frame of its page on the screen of a web view that is shown.
//
// WebKit draws nothing of a document while a navigation away from it waits for its answer, and
// draws nothing at all while its view is hidden. So a page that committed while the window was
// hidden, or that sends the window on before its first frame (the overlay's placeholder does it
// at once), left the window empty for as long as the next page took to answer: for good when
// that never came. Whenever the view is on the screen with no frame of it shown since it was
// mapped, and a navigation waits, the navigation is stopped until a frame of the document held
// is on the screen, and the document is then loaded again, so that it goes on as before; that
// frame stays up until the next page replaces it. A page that moves on by itself meanwhile, or a
// view that is hidden again, ends the wait.
#pragma once

#include <webkit2/webkit2.h>

namespace varnek::shell::desktop {

// Main thread only; the state lives as long as the view.
void keep_frames_on_screen(WebKitWebView* view);

}  // namespace varnek::shell::desktop
