#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tarvo {

/// A mutex that goes to those who wait for it in the order in which they came; for `std::lock_guard` and
/// `std::unique_lock`.
class FirstComeMutex {
  public:
    void lock();
    void unlock();

  private:
    struct Waiter {
        std::condition_variable called;
        bool isNext = false;
    };

    std::mutex mutex_;
    bool isHeld_ = false;
    std::deque<Waiter*> waiters_;
};

}  // namespace tarvo
