#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// The newest troubles that a person should hear of; older ones make way.
class HostTroubles {
  public:
    void add(std::string trouble) {
        const std::lock_guard lock(mutex_);
        troubles_.push_back(std::move(trouble));
        if (troubles_.size() > limit) troubles_.pop_front();
    }
    [[nodiscard]] HostNotices list() const {
        const std::lock_guard lock(mutex_);
        return {troubles_.begin(), troubles_.end()};
    }

  private:
    static constexpr std::size_t limit = 50;
    mutable std::mutex mutex_;
    std::deque<std::string> troubles_;
};

}  // namespace tarvo
