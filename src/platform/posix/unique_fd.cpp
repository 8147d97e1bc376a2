#include "platform/unique_fd.h"

#include <unistd.h>

#include <utility>

namespace varnek::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  return std::exchange(fd_, -1);
}

void UniqueFd::reset() {
  (void)close();
}

int UniqueFd::close() {
  return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0;
}

}  // namespace varnek::platform
