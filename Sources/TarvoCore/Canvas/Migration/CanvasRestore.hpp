#pragma once

#include "Canvas/Migration/CanvasMigrationBackup.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasMigrationTools.hpp"
#include "Canvas/Migration/CanvasRestoreReport.hpp"

namespace tarvo {

/// One return of a workspace to its backup.
///
/// All files of the backup's canvases, their event history too, and all files that the backup replaces are
/// set aside. Canvases that came later stay, with scenes that say what their logs say. A crash on the way
/// leaves everything on disk, with `CanvasRestoreMark` from before the first file is moved; the same again
/// completes it.
class CanvasRestore {
  public:
    CanvasRestore(CanvasMigrationTools& tools, const UUID& workspaceID);

    /// To be called once.
    [[nodiscard]] CanvasRestoreReport perform();

  private:
    [[nodiscard]] bool replaceFiles(const CanvasMigrationJournal::Backup& backup);
    [[nodiscard]] CanvasMigrationBackup::Outcome<void> setAsideWhatIs(
        const CanvasMigrationJournal::Backup& backup, CanvasMigrationBackup::SettingAside& aside);
    [[nodiscard]] bool bringLaterCanvases(const CanvasMigrationJournal::Backup& backup);
    void select(const CanvasEngineSelection& before, CanvasStorageEngine engine);
    void end();
    void fail(CanvasMigrationFailure::Case reason);

    CanvasMigrationTools& tools_;
    const UUID workspaceID_;
    const CanvasMigrationLayout layout_;
    CanvasRestoreReport report_;
};

}  // namespace tarvo
