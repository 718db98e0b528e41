#pragma once

#include <optional>
#include <string>

#include "Canvas/Migration/CanvasMigrationBackup.hpp"
#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Canvas/Migration/CanvasMigrationTools.hpp"

namespace tarvo {

/// A canvas of the event log made one of the snapshot engine: its state as scene and sidecar.
struct CanvasMaterialisation {
    enum class Sidecar { untouched, created, refreshed };

    bool wroteScene = false;
    Sidecar sidecar = Sidecar::untouched;
    std::optional<CanvasMigrationFailure> failure;
    /// The failure may be gone when it is tried again: something could not be written.
    bool mayBeTriedAgain = false;

    /// The scene keeps its view state and files; the sidecar its activity, proposals and provenance. A canvas
    /// without events is left alone. A scene that cannot be read is not written over; of one in which another
    /// program drew a copy is kept; a sidecar that cannot be read is set aside. Of a log that stops, only the
    /// sidecar is brought to what could be verified as long as there is a scene: that was derived from no
    /// less.
    [[nodiscard]] static CanvasMaterialisation materialise(CanvasMigrationTools& tools,
                                                           CanvasMigrationBackup::SettingAside& aside,
                                                           const UUID& workspaceID, const std::string& token);
};

}  // namespace tarvo
