#include "platform/install_places.h"

#include <sys/stat.h>
#include <unistd.h>

namespace varnek::platform {

bool owned_by_current_user(const std::filesystem::path& entry) {
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return false;
  return info.st_uid == ::geteuid();
}

}  // namespace varnek::platform
