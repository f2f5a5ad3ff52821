// A re-entrant lock that a background worker hands over to waiting threads.
//
// A worker that takes the lock for one short step after another would, with
// a plain mutex, usually take it again at once: the thread that waits for it
// (the main thread, wanting one calculation) may wait through many steps.
// This lock counts the threads that wait for it; the worker calls
// YieldToWaiters() between its steps, without holding the lock, and goes on
// only when every thread that was waiting has had the lock.  So a waiting
// thread waits for at most the step that is running.
//
// lock() and unlock() make it usable with std::lock_guard and
// std::unique_lock.  A thread that already holds the lock takes it again at
// once (it never waits for itself).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class HandOverMutex {
 public:
  HandOverMutex() = default;
  HandOverMutex(const HandOverMutex&) = delete;
  HandOverMutex& operator=(const HandOverMutex&) = delete;

  void lock();
  void unlock();
  [[nodiscard]] bool try_lock();

  // Waits while other threads wait for the lock.  The caller must not hold
  // the lock (it would wait for itself).
  void YieldToWaiters();
  // The threads waiting for the lock now (for a worker and for tests).
  int Waiters() const { return waiters_.load(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<int> waiters_{0};
  std::mutex signalMutex_;
  std::condition_variable handedOver_;
};
