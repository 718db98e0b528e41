#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"

namespace tarvo {

/// What a run of a migration did, or would do.
struct CanvasMigrationReport {
    bool isDryRun = false;
    std::size_t canvasesSeeded = 0;
    std::size_t canvasesAlreadyMigrated = 0;
    std::size_t eventsAppended = 0;
    /// Elements that those events brought or changed.
    std::size_t elementsSeeded = 0;
    /// Scenes without a readable sidecar that got one.
    std::size_t sidecarsAdopted = 0;
    std::size_t proposalsLeftInSidecars = 0;
    std::size_t canvasesRenamed = 0;
    std::vector<CanvasMigrationFailure> failures;
    /// Absent when there is none.
    std::optional<std::filesystem::path> backupPath;
    std::size_t backupFileCount = 0;
    bool backupWasCreatedByThisRun = false;
    bool wasInterrupted = false;
    /// The workspace's engine afterwards.
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;

    /// One sentence for a person; the failures are only counted.
    [[nodiscard]] std::string summary() const;

    bool operator==(const CanvasMigrationReport&) const = default;
};

}  // namespace tarvo
