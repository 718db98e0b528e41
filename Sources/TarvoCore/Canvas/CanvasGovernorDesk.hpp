#pragma once

#include <mutex>
#include <utility>

#include "Canvas/CanvasExecutionGovernor.hpp"

namespace tarvo {

/// A governor for several canvases and threads.
class CanvasGovernorDesk {
  public:
    CanvasGovernorDesk() = default;
    explicit CanvasGovernorDesk(CanvasExecutionLimits limits) { governor_.limits = limits; }

    /// Runs what needs the governor while nobody else has it.
    template <class Use>
    auto use(Use with) {
        const std::lock_guard guard(mutex_);
        return with(governor_);
    }

  private:
    std::mutex mutex_;
    CanvasExecutionGovernor governor_;
};

/// Decides with the desk's governor, or without one when there is no desk.
template <class Decide>
auto governed(CanvasGovernorDesk* desk, Decide decide) {
    if (desk == nullptr) return decide(static_cast<CanvasExecutionGovernor*>(nullptr));
    return desk->use([&](CanvasExecutionGovernor& governor) { return decide(&governor); });
}

}  // namespace tarvo
