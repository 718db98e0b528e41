#pragma once

#include <filesystem>
#include <utility>

#include "Canvas/Migration/CanvasEngineSelection.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The engine selections of all workspaces below a root, `<workspace>/.canvas-engine.json`. A plain value;
/// any thread may call.
struct CanvasEngineSelectionStore {
    std::filesystem::path root;

    [[nodiscard]] CanvasEngineSelectionLoad read(const UUID& workspaceID) const;
    /// Replaces the file. A caller that means to keep what it cannot understand asks `read` first.
    [[nodiscard]] Result<void, FileError> write(const CanvasEngineSelection& selection,
                                                const UUID& workspaceID) const;
};

}  // namespace tarvo
