// The newest known position of the player and when it was recorded.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace varnek::position {

struct LastPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;  // 0 when the source gives none
  std::chrono::steady_clock::time_point at;
};

// Holds the lock on LAST_POSITION for as long as it lives.
class LastPositionLock {
 public:
  LastPositionLock(std::mutex& mutex, std::optional<LastPosition>& slot)
      : lock_(mutex), slot_(slot) {}
  std::optional<LastPosition>& operator*() { return slot_; }
  std::optional<LastPosition>* operator->() { return &slot_; }

 private:
  std::unique_lock<std::mutex> lock_;
  std::optional<LastPosition>& slot_;
};

// Locks the process-wide slot (created empty on the first lock).
LastPositionLock lock_last_position();

// Stores a position recorded now; whatever the caller passes is kept, finite or not.
void record_last_position(double x, double y, double z);

}  // namespace varnek::position
