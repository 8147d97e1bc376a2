#include "death_detector/death_state.h"

#include <condition_variable>

#include "death_detector/death_detector.h"

namespace varnek::death_detector {

namespace {

struct Slot {
  std::mutex mutex;
  DeathState state;
  std::condition_variable configured;
};

Slot& death_state_init() {
  // Never destroyed: the detector thread may still wait on it while the process ends.
  static Slot* slot = new Slot;
  return *slot;
}

}  // namespace

DeathStateLock lock_death_state() {
  Slot& slot = death_state_init();
  return DeathStateLock(slot.mutex, slot.state);
}

void death_configure(const app::Settings& settings) {
  std::optional<DeathDetectorConfig> config;
  if (settings.death_markers_enabled) {
    config = DeathDetectorConfig{settings.overlay_discord_id, settings.overlay_map_id,
                                 settings.streamer_mode};
  }
  Slot& slot = death_state_init();
  std::lock_guard lock(slot.mutex);
  slot.state.config = std::move(config);
  if (slot.state.config) slot.configured.notify_all();
}

void wait_for_death_config() {
  Slot& slot = death_state_init();
  std::unique_lock lock(slot.mutex);
  slot.configured.wait(lock, [&] { return slot.state.config.has_value(); });
}

}  // namespace varnek::death_detector
