#include "platform/tcp_clone.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os_error.h"

namespace varnek::platform {

Result<TcpStream> clone_tcp(const TcpStream& stream) {
  const int fd = ::fcntl(stream.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return make_error(os_error_text(errno));
  return TcpStream(Socket(fd));
}

}  // namespace varnek::platform
