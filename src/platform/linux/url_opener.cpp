#include "platform/url_opener.h"

#include <chrono>

#include "platform/process.h"

namespace varnek::platform {

namespace {

// xdg-open hands the URL to the desktop's handler and ends at once; with some desktops it runs
// the browser in its foreground instead. How long its status is waited for: a browser still
// running then counts as opened.
constexpr std::chrono::milliseconds kStatusWait{1000};

// The meaning of xdg-open's exit statuses, as its manual gives them.
std::string status_text(int status) {
  switch (status) {
    case 1:
      return "error in command line syntax";
    case 2:
      return "one of the files passed on the command line did not exist";
    case 3:
      return "a required tool could not be found";
    case 4:
      return "the action failed";
    default:
      return "an unknown failure";
  }
}

}  // namespace

// The browser that xdg-open starts belongs to the user's desktop, not to the overlay: it is
// handed over and outlives the process. xdg-open's own message goes to the standard error
// stream it inherits.
Status open_url(const std::string& url) {
  Result<std::optional<int>> ended = spawn_detached_watched({"xdg-open", url}, kStatusWait);
  if (!ended) return make_error(ended.error());
  if (*ended && **ended != 0) {
    return make_error("xdg-open ended with status " + std::to_string(**ended) + " (" +
                      status_text(**ended) + ")");
  }
  return {};
}

}  // namespace varnek::platform
