// The debounce in front of the locate job: a press is accepted when none was accepted yet or
// the last accepted one is at least 2000 ms old.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/app.h"

namespace varnek::app {

// Milliseconds since the Unix epoch of the last accepted locate press; 0: none yet.
extern std::atomic<std::int64_t> LAST_LOCATE_MS;

inline constexpr std::int64_t kLocateDebounceMs = 2000;

// Decides one press at now_ms: the test and the update of `last` are one atomic step, so of
// two racing presses at most one is accepted.
bool accept_locate_press(std::atomic<std::int64_t>& last, std::int64_t now_ms);

// The body of a locate press's thread: on an accepted press the locate job starts on a thread
// of its own, with the press time as its nonce.
void trigger_locate(shell::AppHandle app, std::int64_t now_ms);
// The same at the system clock's present time (0 when the clock reads before 1970).
void trigger_locate(shell::AppHandle app);

}  // namespace varnek::app
