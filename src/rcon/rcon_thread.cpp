// The product's RCON thread: the session loop wired to the process-wide slot, the real clock,
// the standard error stream and the position event.
#include <chrono>
#include <utility>

#include "common/log_line.h"
#include "platform/thread.h"
#include "position/position_events.h"
#include "rcon/session.h"

namespace varnek::rcon {

SessionEnvironment rcon_thread_environment(shell::AppHandle app) {
  SessionEnvironment environment;
  environment.slot = &rcon_config_slot();
  environment.now = [] { return SessionClock::now(); };
  environment.sleep = platform::pause_thread;
  environment.stop = platform::threads_stop();
  environment.wait_for_change = [slot = environment.slot,
                                 stop = environment.stop](std::uint64_t seen) {
    wait_for_rcon_config_change(*slot, seen, stop);
  };
  // One write per line, so that lines of other threads do not cut into it.
  environment.log = [](const std::string& line) { log_line(line); };
  environment.report_position = [app](const RconPosition& at) {
    (void)position::emit_auto_pin_position(app,
                                           position::AutoPinPosition{at.x, at.y, at.z, "rcon"});
  };
  return environment;
}

void rcon_thread(shell::AppHandle app) {
  run_rcon_sessions(rcon_thread_environment(std::move(app)));
}

}  // namespace varnek::rcon
