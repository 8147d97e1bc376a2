#include "platform/install_places.h"

#include <mutex>

#include "platform/headless/install_places_script.h"

namespace varnek::platform {

namespace {

struct PlacesState {
  std::mutex mutex;
  Result<std::filesystem::path> exe = make_error("no running executable in the headless platform");
  InstallBases bases;
  std::optional<std::filesystem::path> temp;
};

PlacesState& state() {
  static PlacesState s;
  return s;
}

}  // namespace

Result<std::filesystem::path> current_exe() {
  std::lock_guard lock(state().mutex);
  return state().exe;
}

InstallBases install_bases() {
  std::lock_guard lock(state().mutex);
  return state().bases;
}

std::optional<std::filesystem::path> user_temp_dir() {
  std::lock_guard lock(state().mutex);
  return state().temp;
}

namespace headless {

void set_current_exe(std::filesystem::path exe) {
  std::lock_guard lock(state().mutex);
  state().exe = std::move(exe);
}

void fail_current_exe(std::string error) {
  std::lock_guard lock(state().mutex);
  state().exe = make_error(std::move(error));
}

void set_install_bases(InstallBases bases) {
  std::lock_guard lock(state().mutex);
  state().bases = std::move(bases);
}

void set_user_temp_dir(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(state().mutex);
  state().temp = std::move(folder);
}

}  // namespace headless

}  // namespace varnek::platform
