// Opening a URL with the desktop's URL handler, which shows it in the user's default browser.
#pragma once

#include <string>

#include "common/result.h"

namespace varnek::platform {

// Hands the URL, unchanged and as one argument, to the handler; no command interpreter is
// involved. Success means the handler ended with status 0, or still runs after a short wait (a
// browser in its foreground); an error tells the status it ended with otherwise.
Status open_url(const std::string& url);

}  // namespace varnek::platform
