#include "platform/thread.h"

#include <pthread.h>
#include <time.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/log_line.h"
#include "platform/os_error.h"
#include "platform/process.h"

namespace varnek::platform {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

// Starts the thread; on failure the body is released here and the error number returned.
int start(pthread_t& thread, const pthread_attr_t* attributes, std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  int code = pthread_create(&thread, attributes, run_body, owned);
  if (code != 0) delete owned;
  return code;
}

// The background threads that run, by number, until stop_threads takes them over.
struct Background {
  std::mutex mutex;
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, pthread_t> running;
  std::stop_source stop;
};

// Never destroyed: a background thread that stop_threads gave up on may still end while the exit
// handlers run.
Background& background() {
  static auto* state = new Background;
  return *state;
}

struct BackgroundStart {
  std::uint64_t id;
  std::function<void()> body;
};

void* run_background(void* raw) {
  std::uint64_t id = 0;
  {
    std::unique_ptr<BackgroundStart> start(static_cast<BackgroundStart*>(raw));
    id = start->id;
    start->body();
  }  // what the body holds is released before the thread counts as ended
  Background& state = background();
  std::lock_guard lock(state.mutex);
  // Still listed, nobody waits for it; otherwise stop_threads joins it.
  if (auto it = state.running.find(id); it != state.running.end()) {
    pthread_detach(it->second);
    state.running.erase(it);
  }
  return nullptr;
}

timespec monotonic_after(std::chrono::milliseconds bound) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto nanos = std::chrono::nanoseconds(bound).count() + now.tv_nsec;
  now.tv_sec += static_cast<time_t>(nanos / 1'000'000'000);
  now.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
  return now;
}

}  // namespace

Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code != 0) return make_error(os_error_text(code));
  code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (code == 0) code = start(thread, &attributes, std::move(body));
  pthread_attr_destroy(&attributes);
  if (code != 0) return make_error(os_error_text(code));
  pthread_join(thread, nullptr);
  return {};
}

Status start_thread(std::function<void()> body) {
  Background& state = background();
  auto start = std::make_unique<BackgroundStart>(BackgroundStart{0, std::move(body)});
  int code = 0;
  {
    // Held until the thread is listed: its end looks for it there.
    std::lock_guard lock(state.mutex);
    const std::uint64_t id = ++state.last_id;
    start->id = id;
    pthread_t thread{};
    code = pthread_create(&thread, nullptr, run_background, start.get());
    if (code == 0) {
      (void)start.release();  // the thread owns it, and may have released it already
      state.running.emplace(id, thread);
    }
  }
  if (code != 0) return make_error(os_error_text(code));
  return {};
}

void spawn_detached(std::function<void()> body) {
  Status started = start_thread(std::move(body));
  if (!started) fatal_exit("failed to spawn thread: " + started.error());
}

void start_thread_or_drop(std::string_view action, std::function<void()> body) {
  Status started = start_thread(std::move(body));
  if (started) return;
  log_line("[overlay] " + std::string(action) + " is dropped: no thread can be started (" +
           started.error() + ")");
}

std::stop_token threads_stop() {
  return background().stop.get_token();
}

void pause_thread(std::chrono::milliseconds pause) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, threads_stop(), pause, [] { return false; });
}

bool stop_threads(std::chrono::milliseconds bound) {
  Background& state = background();
  state.stop.request_stop();
  const timespec deadline = monotonic_after(bound);
  bool all_ended = true;
  // A thread may start another one while it ends: take them over until none is left.
  for (;;) {
    std::map<std::uint64_t, pthread_t> taken;
    {
      std::lock_guard lock(state.mutex);
      taken.swap(state.running);
    }
    if (taken.empty()) return all_ended;
    for (const auto& [id, thread] : taken) {
      if (pthread_clockjoin_np(thread, nullptr, CLOCK_MONOTONIC, &deadline) != 0) {
        pthread_detach(thread);
        all_ended = false;
      }
    }
    if (!all_ended) return false;
  }
}

}  // namespace varnek::platform
