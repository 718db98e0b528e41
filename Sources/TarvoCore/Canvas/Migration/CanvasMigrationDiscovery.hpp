#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A scene that can be migrated.
struct CanvasMigrationSource {
    enum class SidecarFile {
        readable,
        missing,
        /// It is there and stays as it is; `sidecar` is a fresh one.
        unreadable
    };

    std::string token;
    /// Where the scene lies now; under another name than its token makes when somebody dropped it there.
    std::filesystem::path file;
    CanvasDocument document;
    CanvasSidecar sidecar;
    SidecarFile sidecarFile = SidecarFile::readable;

    [[nodiscard]] bool needsRename() const { return file.stem() != token; }
};

/// The scenes of a workspace, as they are found. Nothing is changed by looking.
struct CanvasMigrationDiscovery {
    std::vector<CanvasMigrationSource> sources;
    /// Canvases whose event log is the truth already; their scenes are not looked at.
    std::size_t ownedByLogCount = 0;
    std::vector<CanvasMigrationFailure> failures;

    /// Hidden files, links and directories are passed over. A scene without a readable sidecar gets one owned
    /// by `adoptingAs`.
    [[nodiscard]] static CanvasMigrationDiscovery discover(
        const CanvasFileStore& fileStore, const UUID& workspaceID, const CanvasActor& adoptingAs,
        const std::function<bool(const std::string& token)>& isOwnedByLog);
};

}  // namespace tarvo
