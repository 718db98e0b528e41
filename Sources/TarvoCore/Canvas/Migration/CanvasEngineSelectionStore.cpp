#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"

#include "Canvas/Migration/CanvasMigrationLayout.hpp"

namespace tarvo {

CanvasEngineSelectionLoad CanvasEngineSelectionStore::read(const UUID& workspaceID) const {
    return {
        CanvasStateFile::read<CanvasEngineSelection>(CanvasMigrationLayout(root, workspaceID).selection())};
}

Result<void, FileError> CanvasEngineSelectionStore::write(const CanvasEngineSelection& selection,
                                                          const UUID& workspaceID) const {
    return CanvasStateFile::write(CanvasMigrationLayout(root, workspaceID).selection(), selection);
}

}  // namespace tarvo
