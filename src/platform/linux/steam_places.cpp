#include "platform/steam_places.h"

#include <cstdlib>

namespace varnek::platform {

std::vector<std::filesystem::path> steam_libraries() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !std::filesystem::path(home).is_absolute()) return {};
  return steam_libraries_under(home);
}

std::optional<std::filesystem::path> game_local_app_data(const std::filesystem::path& inside) {
  return proton_local_app_data(steam_libraries(), inside);
}

}  // namespace varnek::platform
