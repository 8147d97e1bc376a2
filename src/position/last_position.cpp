#include "position/last_position.h"

namespace varnek::position {

LastPositionLock lock_last_position() {
  static SharedSlot<std::optional<LastPosition>> slot;
  return slot.lock();
}

void record_last_position(double x, double y, double z) {
  auto slot = lock_last_position();
  *slot = LastPosition{x, y, z, std::chrono::steady_clock::now()};
}

}  // namespace varnek::position
