#include "platform/paths.h"

#include <cstdlib>
#include <string>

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

}  // namespace varnek::platform
