// start_overlay_login: opens the web service's sign-in page in the browser, with a callback to
// the pairing listener.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/invoke.h"

namespace varnek::app {

// The sign-in URL for a base URL as the page knows it: the base without its trailing "/", then
// "/auth/overlay-pair?callback=" and the encoded callback. Fails for a base that is not http or
// https.
Result<std::string> overlay_sign_in_url(std::string_view public_base_url);

// The command body: argument publicBaseUrl; replies null once the browser has been asked.
void start_overlay_login(shell::InvokeCall& call);

}  // namespace varnek::app
