#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/posix/write_all.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

Status append_to_file(const std::filesystem::path& path, std::string_view text) {
  // Non-blocking, so that a pipe without a reader fails rather than waits.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.valid()) return make_error(os_error_text(errno));
  struct stat info {};
  Status status;
  if (::fstat(fd.fd(), &info) != 0) {
    status = make_error(os_error_text(errno));
  } else if (!S_ISREG(info.st_mode)) {
    status = make_error(os_error_text(S_ISDIR(info.st_mode) ? EISDIR : ESPIPE));
  }
  if (status) status = write_all(fd.fd(), text);
  if (fd.close() != 0 && status) status = make_error(os_error_text(errno));
  return status;
}

}  // namespace varnek::platform
