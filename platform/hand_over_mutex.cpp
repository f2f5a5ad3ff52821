#include "platform/hand_over_mutex.h"

void HandOverMutex::lock() {
  // A thread that holds the lock already gets it again without waiting.
  if (mutex_.try_lock()) return;
  waiters_.fetch_add(1);
  mutex_.lock();
  if (waiters_.fetch_sub(1) == 1) {
    // The last waiter has the lock: a yielding worker may go on (and wait for
    // the lock in its turn).  The signal mutex orders this against the
    // worker's look at the count.
    std::lock_guard signal(signalMutex_);
    handedOver_.notify_all();
  }
}

void HandOverMutex::unlock() {
  mutex_.unlock();
}

bool HandOverMutex::try_lock() {
  return mutex_.try_lock();
}

void HandOverMutex::YieldToWaiters() {
  if (waiters_.load() == 0) return;
  std::unique_lock signal(signalMutex_);
  handedOver_.wait(signal, [this] { return waiters_.load() == 0; });
}
