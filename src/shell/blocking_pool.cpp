#include "shell/blocking_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace varnek::shell {

// Shared with the threads, which are detached: the last of them to end may outlive the pool.
struct BlockingPool::State {
  std::size_t max_threads;
  std::chrono::milliseconds keep_alive;

  mutable std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable thread_ended;
  std::deque<std::function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : state_(std::make_shared<State>()) {
  state_->max_threads = max_threads;
  state_->keep_alive = keep_alive;
}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->work_ready.notify_all();
  state_->thread_ended.wait(lock, [this] { return state_->threads == 0; });
}

void BlockingPool::post(std::function<void()> job) {
  std::lock_guard lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // Each idle thread takes one queued job; a job left over needs a thread of its own.
  if (state_->jobs.size() <= state_->idle) {
    state_->work_ready.notify_one();
    return;
  }
  if (state_->threads >= state_->max_threads) return;
  try {
    std::thread([state = state_] { run_jobs(state); }).detach();
    ++state_->threads;
  } catch (const std::system_error&) {
    // No thread to be had now: the job waits for one of the running threads.
  }
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void BlockingPool::run_jobs(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    const bool woken = state->work_ready.wait_for(
        lock, state->keep_alive, [&] { return !state->jobs.empty() || state->stopping; });
    --state->idle;
    if (!state->jobs.empty()) {
      std::function<void()> job = std::move(state->jobs.front());
      state->jobs.pop_front();
      lock.unlock();
      try {
        job();
      } catch (...) {
        // A job answers its own caller; a throw must not end the thread.
      }
      job = nullptr;
      lock.lock();
      continue;
    }
    if (!woken || state->stopping) break;
  }
  --state->threads;
  state->thread_ended.notify_all();
}

}  // namespace varnek::shell
