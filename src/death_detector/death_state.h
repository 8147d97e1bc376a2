// DEATH_STATE: the detector's configuration and the moment the death screen was last seen,
// shared by death_configure (main thread) and the detector thread; held only to copy or replace
// a field.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/shared_slot.h"

namespace varnek::death_detector {

// The web service's base URL is not copied in here: it is a build-time constant of the running
// application, and the detector reads it from the application's configuration.
struct DeathDetectorConfig {
  std::string discord_id;  // only tested for being non-empty, never sent
  std::string map_id;
  bool streamer_mode = false;
};

struct DeathState {
  std::optional<DeathDetectorConfig> config;  // present exactly while markers are enabled
  std::optional<std::chrono::steady_clock::time_point> last_death;  // never cleared
};

using DeathStateLock = SharedSlot<DeathState>::Lock;

// Locks the process-wide slot, created with both fields absent on its first use.
DeathStateLock lock_death_state();

// Returns true once markers are enabled: while they are off the detector has nothing to look
// at. False once the program ends.
bool wait_for_death_config();

}  // namespace varnek::death_detector
