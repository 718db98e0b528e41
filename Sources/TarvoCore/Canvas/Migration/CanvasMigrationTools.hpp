#pragma once

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrationCheckpoint.hpp"
#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// What a migration works with.
struct CanvasMigrationTools {
    CanvasFileStore& fileStore;
    /// Must not derive by itself: the scenes are what is migrated.
    CanvasStore& store;
    CanvasEventLogReader reader;
    CanvasMigrationJournalStore journals;
    CanvasEngineSelectionStore engines;
    /// Owns the scenes that have no sidecar.
    CanvasActor localActor;
    const Clock& clock;
    /// May be empty.
    CanvasMigrationInterrupt interrupt;
};

}  // namespace tarvo
