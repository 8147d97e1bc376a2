// The bridge in a web view: the shell's bridge script at document start, and the script
// message handler through which pages post their calls.
//
// The handler lives in a script world of its own, reached only by a relay injected into the
// top frame. A frame embedded in the page (another origin's, say) can therefore post nothing:
// every call that arrives comes from the top page, whose URL the capability check is given.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace varnek::shell::desktop {

// A new content manager (owned by the caller) whose pages get the bridge; on_message runs on
// the main thread with the URL of the page that posted and the message's text.
WebKitUserContentManager* create_page_bridge(
    std::function<void(const std::string& page_url, const std::string& message)> on_message);

}  // namespace varnek::shell::desktop
