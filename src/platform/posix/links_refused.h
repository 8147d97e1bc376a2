// Whether the error of a link() tells that the file system makes no hard links there: vfat and
// exfat have none, some FUSE mounts refuse them, and EPERM is also the answer where the system
// protects hard links to other users' files.
#pragma once

#include <cerrno>

namespace varnek::platform {

inline bool links_refused(int error) {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
}

}  // namespace varnek::platform
