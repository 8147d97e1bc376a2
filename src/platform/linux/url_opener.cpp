#include "platform/url_opener.h"

#include "platform/process.h"

namespace varnek::platform {

// The browser that xdg-open starts belongs to the user's desktop, not to the overlay: it is
// handed over and outlives the process.
Status open_url(const std::string& url) {
  return spawn_detached_process({"xdg-open", url});
}

}  // namespace varnek::platform
