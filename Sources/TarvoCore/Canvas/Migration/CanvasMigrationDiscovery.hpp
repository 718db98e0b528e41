#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasRecord.hpp"
#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A scene to migrate.
struct CanvasMigrationSource {
    /// What stands where the scene's sidecar belongs.
    enum class SidecarFile { regular, missing, other };

    std::string token;
    /// Where the scene lies now; under another name than its token makes when somebody dropped it there.
    std::filesystem::path file;
    SidecarFile sidecarFile = SidecarFile::regular;

    [[nodiscard]] bool needsRename() const { return file.stem() != token; }

    struct Contents {
        CanvasRecord record;
        /// No sidecar could be read; the record's is a fresh one.
        bool isSidecarAdopted = false;
    };
    /// Scene and sidecar. A scene without a readable sidecar gets one owned by `adoptingAs`.
    [[nodiscard]] Result<Contents, CanvasMigrationFailure::Reason> read(const CanvasFileStore& fileStore,
                                                                        const UUID& workspaceID,
                                                                        const CanvasActor& adoptingAs) const;
};

/// The scenes of a workspace, found by their names. Nothing is changed by looking.
struct CanvasMigrationDiscovery {
    std::vector<CanvasMigrationSource> sources;
    /// Where a scene should lie and something lies that is no plain file, by token. Nothing of it is
    /// migrated.
    std::map<std::string, std::filesystem::path> obstructed;
    /// Canvases whose event log is the truth already; their scenes are not migrated.
    std::size_t ownedByLogCount = 0;
    std::vector<CanvasMigrationFailure> failures;

    /// Hidden files are passed over.
    [[nodiscard]] static CanvasMigrationDiscovery discover(
        const CanvasFileStore& fileStore, const UUID& workspaceID,
        const std::function<bool(const std::string& token)>& isOwnedByLog);
};

}  // namespace tarvo
