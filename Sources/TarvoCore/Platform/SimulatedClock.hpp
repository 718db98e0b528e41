#pragma once

#include <atomic>

#include "Platform/Time.hpp"

namespace tarvo {

/// A clock that stands still until it is told otherwise. For tests.
class SimulatedClock final : public Clock {
  public:
    explicit SimulatedClock(Milliseconds start = {}) : now_(start.value) {}

    [[nodiscard]] Milliseconds now() const override { return {now_.load()}; }
    void set(Milliseconds instant) { now_.store(instant.value); }
    void advance(std::int64_t milliseconds) { now_.fetch_add(milliseconds); }

  private:
    std::atomic<std::int64_t> now_;
};

}  // namespace tarvo
