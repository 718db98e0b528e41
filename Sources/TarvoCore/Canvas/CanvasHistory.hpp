#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Canvas/CanvasStoreError.hpp"
#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What a canvas's files tell: its snapshot, and the events behind it.
struct CanvasHistory {
    CanvasProjection projection;
    CanvasEventLogOutcome outcome{CanvasEventLogOutcome::Clean{}};
    /// Of the last event; absent when only the snapshot is left to tell of it.
    std::optional<CanvasEventID> head;
    std::int64_t snapshotUpToSeq = 0;
    /// Where the current log begins; where it will begin while it is empty.
    std::int64_t firstSeqInCurrentLog = 1;
    std::int64_t replayedEventCount = 0;
    std::int64_t skippedEventCount = 0;
    /// The last event of the log lies before what the snapshot holds already.
    bool isLogBehindSnapshot = false;

    using Consumer = std::function<void(CanvasEvent&& event, std::size_t byteCount)>;

    /// Reads and folds all of it, changing no file. Events that the snapshot holds are skipped. What lies
    /// between snapshot and log, and everything when no snapshot can be read, comes from the rotated logs as
    /// far as they still are there; `historyGap` when they do not reach. A log that stops is told of up to
    /// there. `onEvent` is handed each event of the log and of rotated ones that was folded.
    [[nodiscard]] static Result<CanvasHistory, CanvasStoreError> read(const CanvasEventLogReader& reader,
                                                                      const std::string& canvasID,
                                                                      const UUID& workspaceID,
                                                                      const Consumer& onEvent);
};

}  // namespace tarvo
