#include "shell/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "shell/blocking_pool.h"

namespace varnek::shell {

namespace {

// Any number of blocking jobs may run at once: each silent server holds a thread for its whole
// time-out. The cap only guards against running out of threads altogether.
constexpr std::size_t kMaxBlockingThreads = 512;
constexpr std::chrono::milliseconds kBlockingKeepAlive{10'000};

}  // namespace

struct Runtime::Pools {
  explicit Pools(std::size_t workers)
      : worker(workers),
        blocking_pool(std::make_unique<BlockingPool>(kMaxBlockingThreads, kBlockingKeepAlive)) {}
  asio::thread_pool worker;
  std::unique_ptr<BlockingPool> blocking_pool;
};

Runtime::Runtime(std::size_t workers, MainPoster post_main)
    : pools_(std::make_unique<Pools>(workers)), post_main_(std::move(post_main)) {}

Runtime::~Runtime() {
  // Blocking jobs first: their continuations are posted to the workers.
  pools_->blocking_pool.reset();
  pools_->worker.join();
}

void Runtime::spawn(std::function<void()> task) {
  asio::post(pools_->worker, [task = std::move(task)]() {
    try {
      task();
    } catch (...) {
      // A task answers its own call; a throw here must not end the worker thread.
    }
  });
}

void Runtime::post_blocking(std::function<void()> job) {
  pools_->blocking_pool->post(std::move(job));
}

std::string Runtime::panic_message(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace varnek::shell
