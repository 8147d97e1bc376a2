// The GTK main thread: work queued to it from any thread runs there in the order it was queued.
// Calls that need an answer from GTK wait for the main thread unless they already run on it.
#pragma once

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace varnek::shell::desktop {

// Marks the calling thread as the one that runs the GTK main loop.
void adopt_main_thread();
bool on_main_thread();

// Queues work for the main loop; it runs after everything queued before it.
void post_to_main(std::function<void()> work);

// Runs fn on the main thread and hands back its result. On the main thread it runs at once, so
// that a GTK callback can use the same calls without waiting for itself.
template <class F>
auto call_on_main(F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (on_main_thread()) return fn();
  auto done = std::make_shared<std::promise<R>>();
  auto answer = done->get_future();
  post_to_main([done, fn = std::forward<F>(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      done->set_value();
    } else {
      done->set_value(fn());
    }
  });
  return answer.get();
}

}  // namespace varnek::shell::desktop
