#include "Platform/FirstComeMutex.hpp"

namespace tarvo {

void FirstComeMutex::lock() {
    std::unique_lock guard(mutex_);
    if (!isHeld_) {
        isHeld_ = true;
        return;
    }
    Waiter self;
    waiters_.push_back(&self);
    self.called.wait(guard, [&] { return self.isNext; });
}

void FirstComeMutex::unlock() {
    const std::lock_guard guard(mutex_);
    if (waiters_.empty()) {
        isHeld_ = false;
        return;
    }
    auto& next = *waiters_.front();
    waiters_.pop_front();
    next.isNext = true;
    next.called.notify_one();
}

std::size_t FirstComeMutex::waiterCount() const {
    const std::lock_guard guard(mutex_);
    return waiters_.size();
}

}  // namespace tarvo
