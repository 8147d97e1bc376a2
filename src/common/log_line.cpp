#include "common/log_line.h"

#include <iostream>
#include <string>

namespace varnek {

void log_line(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  std::cerr << whole << std::flush;
}

}  // namespace varnek
