// The runtime's blocking pool: the threads that wait on files, sockets and dialogs. A job that
// finds no idle thread gets a new one, up to a high cap, so that jobs held for a long time by
// a slow server never make the others wait; beyond the cap jobs queue. A thread with nothing
// to do sleeps until a job comes (it does not poll) and ends once it has been idle for the
// keep-alive time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace varnek::shell {

class BlockingPool {
 public:
  BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
  // Runs every job already posted, then waits for the threads to end.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::function<void()> job);

  // The threads that exist now, busy or idle.
  std::size_t threads() const;

 private:
  struct State;
  static void run_jobs(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace varnek::shell
