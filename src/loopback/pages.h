// The two pages the pairing listener shows in the browser.
#pragma once

#include <string_view>

namespace varnek::loopback {

// Shown once a token has been received.
extern const std::string_view kSignedInPage;
// Shown for /pair without a token.
extern const std::string_view kListenerPage;

}  // namespace varnek::loopback
