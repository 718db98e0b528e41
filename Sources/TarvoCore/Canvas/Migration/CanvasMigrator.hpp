#pragma once

#include <mutex>
#include <optional>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Canvas/Migration/CanvasEngineFallback.hpp"
#include "Canvas/Migration/CanvasMigrationCheckpoint.hpp"
#include "Canvas/Migration/CanvasMigrationReport.hpp"
#include "Canvas/Migration/CanvasMigrationTools.hpp"
#include "Canvas/Migration/CanvasRestoreReport.hpp"
#include "Canvas/Migration/CanvasRollbackReport.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Moves workspaces between the storage engines. A crash at any point leaves what the next call of `run` goes
/// on with and what `rollBack` and `restoreBackup` undo; no file that a person's work is in is ever deleted.
///
/// One call at a time; any thread may make it. Nobody else may have the workspace's canvases open: this has a
/// store of its own.
class CanvasMigrator {
  public:
    /// `fileStore` and `clock` must outlive the migrator. `localActor` comes to own scenes that have no
    /// sidecar.
    CanvasMigrator(CanvasFileStore& fileStore, const Clock& clock, CanvasActor localActor,
                   CanvasMigrationInterrupt interrupt = {});

    /// Moves the workspace to the event log engine. Without `apply` it only tells what would happen, and
    /// changes nothing on disk.
    CanvasMigrationReport run(const UUID& workspaceID, bool apply);
    /// Moves the workspace back to the snapshot engine, with what its logs say. With a fallback, which tells
    /// why the host had to, it does so as far as it can.
    CanvasRollbackReport rollBack(const UUID& workspaceID,
                                  const std::optional<CanvasEngineFallback>& fallback = std::nullopt);
    /// Puts back what the migration found, and the engine that it found.
    CanvasRestoreReport restoreBackup(const UUID& workspaceID);

  private:
    std::mutex mutex_;
    CanvasStore store_;
    CanvasMigrationTools tools_;
};

}  // namespace tarvo
