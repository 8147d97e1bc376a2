// Text from outside (logs, server replies) as UTF-8: invalid sequences replaced, never rejected.
#pragma once

#include <string>
#include <string_view>

namespace varnek {

// Valid UTF-8 is copied; each maximal invalid subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace varnek
