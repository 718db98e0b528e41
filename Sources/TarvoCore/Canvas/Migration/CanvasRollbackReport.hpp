#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"

namespace tarvo {

/// What a return to the snapshot engine did.
struct CanvasRollbackReport {
    /// Scenes that were written from their event history.
    std::size_t canvasesMaterialised = 0;
    std::size_t sidecarsCreated = 0;
    std::size_t sidecarsRefreshed = 0;
    std::vector<CanvasMigrationFailure> failures;
    /// The workspace's state on disk says now that it was rolled back.
    bool didRollBack = false;
    /// The workspace's engine afterwards.
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;

    /// One or two sentences for a person; the failures are only counted.
    [[nodiscard]] std::string summary() const;

    bool operator==(const CanvasRollbackReport&) const = default;
};

}  // namespace tarvo
