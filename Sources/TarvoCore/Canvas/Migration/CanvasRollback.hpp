#pragma once

#include <optional>

#include "Canvas/Migration/CanvasEngineFallback.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasMigrationTools.hpp"
#include "Canvas/Migration/CanvasRollbackReport.hpp"

namespace tarvo {

/// One return of a workspace to the snapshot engine.
///
/// On the event log engine the scenes are brought to what the logs say. On the snapshot engine a migration is
/// only given up: the scenes were the truth all along, and half-filled logs have nothing to tell them.
class CanvasRollback {
  public:
    CanvasRollback(CanvasMigrationTools& tools, const UUID& workspaceID);

    /// With a fallback the engine changes whatever else fails: the host cannot go on as it is. Without one it
    /// stays when a scene or sidecar could not be written, or the journal cannot be used. To be called once.
    [[nodiscard]] CanvasRollbackReport perform(const std::optional<CanvasEngineFallback>& fallback);

  private:
    /// False when something that could not be written may be tried again.
    [[nodiscard]] bool materialiseAll();
    [[nodiscard]] bool endMigration(const CanvasMigrationJournalLoad& journal);
    void select(const CanvasEngineSelection& before, const std::optional<CanvasEngineFallback>& fallback);
    void fail(CanvasMigrationFailure::Case reason);

    CanvasMigrationTools& tools_;
    const UUID workspaceID_;
    const CanvasMigrationLayout layout_;
    CanvasRollbackReport report_;
};

}  // namespace tarvo
