// A value that threads share behind one lock, held only to copy, change or replace it, and
// waited on by a thread with nothing to do until the value is as it needs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace varnek {

template <class T>
class SharedSlot {
 public:
  // Holds the lock for as long as it lives.
  class Lock {
   public:
    explicit Lock(SharedSlot& slot) : lock_(slot.mutex_), value_(slot.value_) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Lock lock() { return Lock(*this); }

  // Wakes the threads in wait_until, which test their condition again.
  void notify_all() { changed_.notify_all(); }

  // Returns true once ready(value) holds, tested under the lock at the start and after each
  // notify_all, and false as soon as stop is requested.
  template <class Ready>
  bool wait_until(Ready ready, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] { return ready(value_); });
    return !stop.stop_requested();
  }

 private:
  std::mutex mutex_;
  T value_{};
  std::condition_variable_any changed_;
};

}  // namespace varnek
