#include "Canvas/Migration/CanvasMigrator.hpp"

#include <utility>

#include "Canvas/Migration/CanvasMigrationRun.hpp"
#include "Canvas/Migration/CanvasRestore.hpp"
#include "Canvas/Migration/CanvasRollback.hpp"

namespace tarvo {

CanvasMigrator::CanvasMigrator(CanvasFileStore& fileStore, const Clock& clock, CanvasActor localActor,
                               CanvasMigrationInterrupt interrupt)
    : store_(fileStore, clock, {.derivesByItself = false}),
      tools_{fileStore,
             store_,
             {fileStore.root()},
             {fileStore.root()},
             {fileStore.root()},
             std::move(localActor),
             clock,
             std::move(interrupt)} {}

CanvasMigrationReport CanvasMigrator::run(const UUID& workspaceID, bool apply) {
    const std::lock_guard guard(mutex_);
    return CanvasMigrationRun(tools_, workspaceID).perform(apply);
}

CanvasRollbackReport CanvasMigrator::rollBack(const UUID& workspaceID,
                                              const std::optional<CanvasEngineFallback>& fallback) {
    const std::lock_guard guard(mutex_);
    return CanvasRollback(tools_, workspaceID).perform(fallback);
}

CanvasRestoreReport CanvasMigrator::restoreBackup(const UUID& workspaceID) {
    const std::lock_guard guard(mutex_);
    return CanvasRestore(tools_, workspaceID).perform();
}

}  // namespace tarvo
