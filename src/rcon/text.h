// The text rules of RCON: white space trimmed as Unicode defines it, and server texts decoded
// as UTF-8 with invalid sequences replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace varnek::rcon {

// Leading and trailing Unicode white space removed; invalid UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view text);

// Valid UTF-8 unchanged; each maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace varnek::rcon
