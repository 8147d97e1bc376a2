// A value that threads share behind one lock, held only to copy, change or replace it, and
// waited on by a thread with nothing to do until the value is as it needs.
#pragma once

#include <condition_variable>
#include <mutex>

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

  // Returns once ready(value) holds, tested under the lock at the start and after each
  // notify_all.
  template <class Ready>
  void wait_until(Ready ready) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready(value_); });
  }

 private:
  std::mutex mutex_;
  T value_{};
  std::condition_variable changed_;
};

}  // namespace varnek
