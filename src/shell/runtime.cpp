#include "shell/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace varnek::shell {

struct Runtime::Pools {
  Pools(std::size_t workers, std::size_t blocking) : worker(workers), blocking_pool(blocking) {}
  asio::thread_pool worker;
  asio::thread_pool blocking_pool;
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads, MainPoster post_main)
    : pools_(std::make_unique<Pools>(workers, blocking_threads)),
      post_main_(std::move(post_main)) {}

Runtime::~Runtime() {
  // Blocking jobs first: their continuations are posted to the workers.
  pools_->blocking_pool.join();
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
  asio::post(pools_->blocking_pool, std::move(job));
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
