#include "death_detector/death_state.h"

#include "death_detector/death_detector.h"
#include "platform/thread.h"

namespace varnek::death_detector {

namespace {

SharedSlot<DeathState>& death_slot() {
  // Never destroyed: the detector thread may still wait on it while the process ends.
  static auto* slot = new SharedSlot<DeathState>;
  return *slot;
}

}  // namespace

DeathStateLock lock_death_state() {
  return death_slot().lock();
}

void death_configure(const settings::Settings& settings) {
  std::optional<DeathDetectorConfig> config;
  if (settings.death_markers_enabled) {
    config = DeathDetectorConfig{settings.overlay_discord_id, settings.overlay_map_id,
                                 settings.streamer_mode};
  }
  auto state = lock_death_state();
  state->config = std::move(config);
  if (state->config) death_slot().notify_all();
}

bool wait_for_death_config() {
  return death_slot().wait_until([](const DeathState& state) { return state.config.has_value(); },
                                 platform::threads_stop());
}

}  // namespace varnek::death_detector
