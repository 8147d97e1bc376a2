#include "position/last_position.h"

namespace varnek::position {

namespace {

struct Slot {
  std::mutex mutex;
  std::optional<LastPosition> position;
};

Slot& last_position_init() {
  static Slot slot;
  return slot;
}

}  // namespace

LastPositionLock lock_last_position() {
  Slot& slot = last_position_init();
  return LastPositionLock(slot.mutex, slot.position);
}

void record_last_position(double x, double y, double z) {
  auto slot = lock_last_position();
  *slot = LastPosition{x, y, z, std::chrono::steady_clock::now()};
}

}  // namespace varnek::position
