#include "app/locate_debounce.h"

#include <chrono>

#include "auto_map/locate_job.h"
#include "platform/thread.h"

namespace varnek::app {

std::atomic<std::int64_t> LAST_LOCATE_MS{0};

namespace {

std::int64_t unix_millis_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return millis < 0 ? 0 : static_cast<std::int64_t>(millis);
}

}  // namespace

bool accept_locate_press(std::atomic<std::int64_t>& last, std::int64_t now_ms) {
  std::int64_t seen = last.load();
  if (seen >= 1 && now_ms - seen < kLocateDebounceMs) return false;
  return last.compare_exchange_strong(seen, now_ms);
}

void trigger_locate(shell::AppHandle app, std::int64_t now_ms) {
  if (!accept_locate_press(LAST_LOCATE_MS, now_ms)) return;
  auto nonce = static_cast<std::uint64_t>(now_ms);
  platform::start_thread_or_drop("the locate job",
                                 [app, nonce] { auto_map::locate_job(app, nonce); });
}

void trigger_locate(shell::AppHandle app) {
  trigger_locate(std::move(app), unix_millis_now());
}

}  // namespace varnek::app
