// The page a transparent window shows for a navigation that failed. The engine's own page is
// its message as dark text on no background at all: on a transparent window, over a game, it
// cannot be seen. This one is the same message on the overlay placeholder's tint.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace varnek::shell::desktop {

// The document for a failure's message, the message escaped as text.
std::string load_error_page(std::string_view message);

// Main thread only: the view shows load_error_page for each failed navigation that the engine
// would show a page for, in place of the engine's page.
void show_load_errors_on_tint(WebKitWebView* view);

}  // namespace varnek::shell::desktop
