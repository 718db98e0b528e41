#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tarvo {

/// A mutex that goes to those who wait for it in the order in which they came; for `std::lock_guard` and
/// `std::unique_lock`.
class FirstComeMutex {
  public:
    void lock();
    void unlock();
    /// How many wait just now.
    [[nodiscard]] std::size_t waiterCount() const;

  private:
    struct Waiter {
        std::condition_variable called;
        bool isNext = false;
    };

    mutable std::mutex mutex_;
    bool isHeld_ = false;
    std::deque<Waiter*> waiters_;
};

}  // namespace tarvo
