#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/process.h"

namespace varnek::platform {

void fatal_exit(std::string_view report) {
  std::string line(report);
  line += '\n';
  std::cout.flush();
  std::cerr.flush();
  // One write, so that the report is not interleaved with other threads' lines.
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::_Exit(101);
}

}  // namespace varnek::platform
