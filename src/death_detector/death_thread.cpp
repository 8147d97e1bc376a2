#include "death_detector/death_detector.h"
#include "death_detector/death_state.h"
#include "death_detector/detector.h"
#include "platform/thread.h"

namespace varnek::death_detector {

DeathDetectorEnv system_death_detector_env() {
  return DeathDetectorEnv{
      platform::pause_thread,
      [] { return std::chrono::steady_clock::now(); },
      [] { return std::chrono::system_clock::now(); },
      [](std::vector<std::uint8_t> storage) {
        return capture::capture_scum_window(false, std::move(storage));
      },
  };
}

void death_detector_thread(shell::AppHandle app) {
  const DeathDetectorEnv env = system_death_detector_env();
  std::vector<std::uint8_t> frame_memory;
  while (wait_for_death_config()) death_pass(app, env, frame_memory);
}

}  // namespace varnek::death_detector
