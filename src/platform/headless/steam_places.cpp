#include "platform/steam_places.h"

#include <mutex>

#include "platform/headless/steam_places_script.h"

namespace varnek::platform {

namespace {

struct SteamState {
  std::mutex mutex;
  std::optional<std::filesystem::path> home;
};

SteamState& state() {
  static SteamState s;
  return s;
}

std::optional<std::filesystem::path> steam_home() {
  std::lock_guard lock(state().mutex);
  return state().home;
}

}  // namespace

std::vector<std::filesystem::path> steam_libraries() {
  auto home = steam_home();
  if (!home) return {};
  return steam_libraries_under(*home);
}

std::optional<std::filesystem::path> game_local_app_data(const std::filesystem::path& inside) {
  return proton_local_app_data(steam_libraries(), inside);
}

namespace headless {

void set_steam_home(std::optional<std::filesystem::path> home) {
  std::lock_guard lock(state().mutex);
  state().home = std::move(home);
}

}  // namespace headless

}  // namespace varnek::platform
