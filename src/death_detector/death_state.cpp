#include "death_detector/death_state.h"

#include "death_detector/death_detector.h"

namespace varnek::death_detector {

namespace {

struct Slot {
  std::mutex mutex;
  DeathState state;
};

Slot& death_state_init() {
  static Slot slot;
  return slot;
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
  lock_death_state()->config = std::move(config);
}

}  // namespace varnek::death_detector
