// The error number of a failed read or write on a blocking socket. One whose receive or send
// time-out ran out fails with EAGAIN ("Resource temporarily unavailable"); the step it ends has
// timed out, and is told so (ETIMEDOUT).
#pragma once

#include <cerrno>

namespace varnek::platform {

inline int socket_error_number(int error_number) {
  return error_number == EAGAIN || error_number == EWOULDBLOCK ? ETIMEDOUT : error_number;
}

}  // namespace varnek::platform
