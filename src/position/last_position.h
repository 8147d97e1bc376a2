// The newest known position of the player and when it was recorded.
#pragma once

#include <chrono>
#include <optional>

#include "common/shared_slot.h"

namespace varnek::position {

struct LastPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;  // 0 when the source gives none
  std::chrono::steady_clock::time_point at;
};

// Holds the lock on LAST_POSITION for as long as it lives.
using LastPositionLock = SharedSlot<std::optional<LastPosition>>::Lock;

// Locks the process-wide slot (created empty on the first lock).
LastPositionLock lock_last_position();

// Stores a position recorded now; whatever the caller passes is kept, finite or not.
void record_last_position(double x, double y, double z);

}  // namespace varnek::position
