// The page side of the shell: one script injected into every page at document start, and the
// native end of its wire protocol, the same for every backend.
//
// Page -> native: the page posts one JSON text per call,
//   {"id": <unsigned integer>, "cmd": "<command name>", "args": <JSON value>}
// or, for a raw byte body, "bytes": [<0..255>, ...] in place of "args". The desktop backend
// receives it through the script message handler "varnek"
// (window.webkit.messageHandlers.varnek.postMessage); the headless backend is handed it
// directly.
// Native -> page: each call is answered once by evaluating
//   window.__varnek_reply(<id>, <true|false>, <JSON value | error text as JSON string>)
// and each event by evaluating window.__varnek_event(<name>, <payload>) in the pages that
// listen for it (see events.h).
// The page's globals: window.__VARNEK__.invoke(command, args = {}, options),
// window.__VARNEK__.listen(name, handler) -> Promise<unlisten function> and
// window.__VARNEK__.emit(name, payload).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/invoke.h"

namespace varnek::shell {

std::string_view bridge_script();

// The script that answers call id in the page.
std::string reply_script(std::uint64_t id, bool ok, std::string_view payload);

// Runs one posted message through the whole call path (capability check, page commands,
// dispatcher); the answer is evaluated in the window's page on the main thread, unless the
// window holds another document by then (App::new_document). Call it on the main thread. A
// message without a numeric id cannot be answered and is dropped. An escaped surrogate without
// its partner, as JSON.stringify writes one, reads as U+FFFD.
void handle_page_message(const AppHandle& app, std::string_view window_label,
                         std::string_view page_url, std::string_view message);

}  // namespace varnek::shell
