#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os_error.h"

namespace varnek::platform {

namespace {

// The XDG rule: an unset, empty or relative variable is ignored in favour of the default under
// the home folder.
Result<std::filesystem::path> xdg_dir(const char* variable, const char* home_default) {
  const char* value = std::getenv(variable);
  if (value != nullptr && std::filesystem::path(value).is_absolute()) {
    return std::filesystem::path(value);
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / home_default;
  }
  return make_error(std::string("neither ") + variable + " nor HOME names an absolute folder");
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> user_config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> user_cache_dir() {
  return xdg_dir("XDG_CACHE_HOME", ".cache");
}

Status create_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return make_error("cannot create " + made.string() + ": " + os_error_text(errno));
    }
  }
  if (::stat(folder.c_str(), &info) != 0) {
    return make_error("cannot create " + folder.string() + ": " + os_error_text(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return make_error("cannot create " + folder.string() + ": " + os_error_text(ENOTDIR));
  }
  return {};
}

}  // namespace varnek::platform
