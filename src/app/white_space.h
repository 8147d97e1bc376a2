// White space as the settings' texts are trimmed: every Unicode White_Space character.
#pragma once

#include <string>
#include <string_view>

namespace varnek::app {

// The text without its leading and trailing white space. Bytes that are not UTF-8 are kept.
std::string trim_white_space(std::string_view text);

}  // namespace varnek::app
