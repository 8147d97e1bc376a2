// The asynchronous runtime: a worker pool for command tasks and a blocking pool for the work
// that waits on files, sockets or dialogs. Results reach the main loop through post_main.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.h"

namespace varnek::shell {

class Runtime {
 public:
  using MainPoster = std::function<void(std::function<void()>)>;

  // workers threads for the tasks; the blocking pool grows with its jobs.
  Runtime(std::size_t workers, MainPoster post_main);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A task on the worker pool; nothing waits for it.
  void spawn(std::function<void()> task);

  // Runs job on the blocking pool and hands its outcome to then, on a worker, so that no
  // worker waits meanwhile. A job that throws becomes an error whose text is the runtime's
  // description, "task {id} panicked with message {message}"; a job dropped by a stopping
  // runtime is "task {id} was cancelled". Callers put their own prefix in front.
  template <class F>
  void run_blocking(F job, std::function<void(Result<std::invoke_result_t<F>>)> then);

  // Work for the main loop.
  void post_main(std::function<void()> work) { post_main_(std::move(work)); }

 private:
  void post_blocking(std::function<void()> job);
  std::uint64_t next_task_id() { return ++task_counter_; }
  static std::string panic_message(std::exception_ptr error);

  struct Pools;
  std::unique_ptr<Pools> pools_;
  MainPoster post_main_;
  std::atomic<std::uint64_t> task_counter_{0};
};

template <class F>
void Runtime::run_blocking(F job, std::function<void(Result<std::invoke_result_t<F>>)> then) {
  using T = std::invoke_result_t<F>;
  static_assert(!std::is_void_v<T>, "a blocking job returns its outcome");
  const std::uint64_t id = next_task_id();
  // The guard answers "cancelled" when the pool drops the job without running it.
  struct Job {
    Runtime* runtime;
    std::uint64_t id;
    F job;
    std::function<void(Result<T>)> then;
  };
  auto state = std::shared_ptr<Job>(new Job{this, id, std::move(job), std::move(then)}, [](Job* j) {
    if (j->then) j->then(Result<T>(make_error("task " + std::to_string(j->id) + " was cancelled")));
    delete j;
  });
  post_blocking([state]() mutable {
    auto then_fn = std::move(state->then);
    state->then = nullptr;
    std::optional<Result<T>> outcome;
    try {
      outcome.emplace(state->job());
    } catch (...) {
      outcome.emplace(make_error("task " + std::to_string(state->id) + " panicked with message " +
                                 panic_message(std::current_exception())));
    }
    state->runtime->spawn([then_fn = std::move(then_fn), result = std::move(*outcome)]() mutable {
      then_fn(std::move(result));
    });
  });
}

}  // namespace varnek::shell
