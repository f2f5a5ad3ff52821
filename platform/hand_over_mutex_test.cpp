#include "platform/hand_over_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

// A worker takes the lock for one step after another; every third step it
// stays inside until a thread waits for the lock.  That thread must get the
// lock right after the step: no further step may run first.
TEST(HandOverMutex, AWaitingThreadGetsTheLockRightAfterTheRunningStep) {
  HandOverMutex mutex;
  {
    // The holder takes it again without counting as waiting.
    std::lock_guard outer(mutex);
    std::lock_guard inner(mutex);
    EXPECT_EQ(mutex.Waiters(), 0);
  }

  constexpr int kEvery = 3;
  std::atomic<int> steps{0};
  std::atomic<bool> stop{false};
  std::binary_semaphore inStep{0};
  std::thread worker([&] {
    while (!stop) {
      mutex.YieldToWaiters();
      std::lock_guard lock(mutex);
      if (++steps % kEvery != 0) continue;
      inStep.release();
      while (mutex.Waiters() == 0 && !stop) std::this_thread::yield();
    }
  });
  for (int round = 1; round <= 20; ++round) {
    inStep.acquire();  // the worker holds the lock in step round * kEvery
    std::lock_guard lock(mutex);
    EXPECT_EQ(steps.load(), round * kEvery);
  }
  stop = true;
  worker.join();
}
