#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "Canvas/CanvasRepairTask.hpp"

namespace tarvo {

/// What waits for a person, each once; beyond the limit the oldest is forgotten. Any thread may call.
class CanvasRepairQueue {
  public:
    explicit CanvasRepairQueue(std::size_t limit) : limit_(limit) {}

    void raise(CanvasRepairTask task) {
        const std::lock_guard guard(mutex_);
        if (std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end()) return;
        tasks_.push_back(std::move(task));
        if (tasks_.size() > limit_) tasks_.pop_front();
    }
    /// Forgets what is over by now.
    template <class IsOver>
    void settle(IsOver isOver) {
        const std::lock_guard guard(mutex_);
        std::erase_if(tasks_, isOver);
    }
    /// Oldest first.
    [[nodiscard]] std::vector<CanvasRepairTask> pending() const {
        const std::lock_guard guard(mutex_);
        return {tasks_.begin(), tasks_.end()};
    }

  private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<CanvasRepairTask> tasks_;
};

}  // namespace tarvo
