// The program's lines on the standard error. Background threads write them too, so each line
// goes out whole, in one write, and never mixes with another thread's.
#pragma once

#include <string_view>

namespace varnek {

// Writes line and a line break; line carries its own tag ("[overlay] ...", "[rcon] ...").
void log_line(std::string_view line);

}  // namespace varnek
