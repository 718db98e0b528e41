#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvo {

/// Where a run stands: before an event of a canvas's plan.
struct CanvasMigrationCheckpoint {
    std::string canvasID;
    /// Of the event that comes next, from 0.
    std::size_t eventIndex = 0;
    std::size_t plannedEventCount = 0;

    bool operator==(const CanvasMigrationCheckpoint&) const = default;
};

/// A run was stopped there. The event of the checkpoint was not appended.
struct CanvasMigrationInterrupted {
    CanvasMigrationCheckpoint checkpoint;

    bool operator==(const CanvasMigrationInterrupted&) const = default;
};

/// Asked before each event; true stops the run.
using CanvasMigrationInterrupt = std::function<bool(const CanvasMigrationCheckpoint&)>;

}  // namespace tarvo
