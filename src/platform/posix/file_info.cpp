#include "platform/file_info.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace varnek::platform {

Result<EntryInfo> entry_info(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return make_error(os_error_text(errno));
  EntryInfo entry;
  entry.size = static_cast<std::uint64_t>(info.st_size);
  // tv_sec is rounded towards minus infinity, as whole seconds before 1970 must be.
  entry.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  entry.modified_nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  return entry;
}

}  // namespace varnek::platform
