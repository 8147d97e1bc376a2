// Whether a configured text (a log folder) counts as empty.
#pragma once

#include <string_view>

namespace varnek::srvfs {

// Empty, or nothing but Unicode White_Space characters.
bool is_blank(std::string_view text);

}  // namespace varnek::srvfs
