// Writing every byte to a descriptor: a write that the system cuts short or that a signal
// interrupts goes on with what is left.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"

namespace varnek::platform {

inline Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace varnek::platform
