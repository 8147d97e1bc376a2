// The long-lived RCON session: keeps one BattlEye RCon session open to the configured server,
// asks it every 2 s for the player's location and reports what it answers. Its target comes
// from the slot RCON_CONFIG only; it never reads the settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "rcon/location.h"
#include "rcon/rcon_config.h"
#include "shell/app.h"

namespace varnek::rcon {

using SessionClock = std::chrono::steady_clock;

// What the session loop needs from outside. The product passes the real clock and sleep, the
// wait for the slot's next replacement, the standard error stream and the position event; tests
// pass their own so that the 5 s back-off and the 30 s keep-alive need not be waited for, and so
// that they can tell when the loop has come to rest on the slot.
struct SessionEnvironment {
  RconConfigSlot* slot = nullptr;
  std::function<SessionClock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Returns once the slot has been replaced since it was at the version seen, or stop is
  // requested.
  std::function<void(std::uint64_t seen)> wait_for_change;
  std::function<void(const std::string& line)> log;  // one line of the standard error stream
  std::function<void(const RconPosition& position)> report_position;
  std::stop_token stop;  // requested in the product when the program ends
};

// Runs sessions one after the other, reconnecting 5 s after each ends. Returns only when stop
// is requested, or when the location pattern does not compile.
void run_rcon_sessions(const SessionEnvironment& environment);

// The product's environment: the process-wide slot, the real clock and sleep, the standard
// error stream, and "auto-pin-position" with the source "rcon" to all windows (a refused
// emission is dropped).
SessionEnvironment rcon_thread_environment(shell::AppHandle app);

// The product's thread body, on rcon_thread_environment. Returns once the program ends.
void rcon_thread(shell::AppHandle app);

}  // namespace varnek::rcon
