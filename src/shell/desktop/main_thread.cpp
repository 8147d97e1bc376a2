#include "shell/desktop/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace varnek::shell::desktop {
namespace {

std::thread::id main_thread_id;

// One idle source drains the queue, so work keeps the order in which it was posted even when
// it comes from several threads.
struct MainQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
  bool scheduled = false;
};

MainQueue& queue() {
  static MainQueue* instance = new MainQueue();  // outlives detached threads at exit
  return *instance;
}

// Runs what was queued when the pass began; work queued meanwhile waits for the next pass, so
// that the loop's own events are never starved.
gboolean drain(gpointer) {
  MainQueue& q = queue();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.pending);
  }
  for (auto& work : batch) work();
  std::lock_guard lock(q.mutex);
  if (!q.pending.empty()) return G_SOURCE_CONTINUE;
  q.scheduled = false;
  return G_SOURCE_REMOVE;
}

}  // namespace

void adopt_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id;
}

void post_to_main(std::function<void()> work) {
  MainQueue& q = queue();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(std::move(work));
  if (!q.scheduled) {
    q.scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  }
}

}  // namespace varnek::shell::desktop
