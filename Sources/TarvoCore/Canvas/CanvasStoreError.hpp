#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "Canvas/CanvasOperationRejection.hpp"
#include "Canvas/Events/CanvasEventLog.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

/// Why the store could not do what it was asked. Nothing in memory changed, unless a case says otherwise.
struct CanvasStoreError {
    struct UnusableIdentifier {
        std::string canvasID;
        bool operator==(const UnusableIdentifier&) const = default;
    };
    struct CanvasRequiresRecovery {
        CanvasEventLogStop stop;
        bool operator==(const CanvasRequiresRecovery&) const = default;
    };
    /// Events are missing between the snapshot and the log.
    struct HistoryGap {
        std::int64_t snapshotUpToSeq = 0;
        std::int64_t firstLogSeq = 0;
        bool operator==(const HistoryGap&) const = default;
    };
    /// The snapshot is there and of no use, and nothing else tells the canvas.
    struct UnusableSnapshot {
        std::string path;
        bool operator==(const UnusableSnapshot&) const = default;
    };
    /// A rotated log that is needed, for want of a snapshot, stops in the middle.
    struct DamagedArchive {
        std::string path;
        CanvasEventLogStopReason reason;
        bool operator==(const DamagedArchive&) const = default;
    };
    struct FoldRefused {
        CanvasReducerError error;
        std::int64_t atSeq = 0;
        bool operator==(const FoldRefused&) const = default;
    };
    struct NothingToRecover {
        std::string canvasID;
        bool operator==(const NothingToRecover&) const = default;
    };
    /// The event has no line that could be read back.
    struct UnwritableEvent {
        CanvasOperationRejection reason;
        bool operator==(const UnwritableEvent&) const = default;
    };
    using Case =
        std::variant<UnusableIdentifier, CanvasRequiresRecovery, HistoryGap, UnusableSnapshot, DamagedArchive,
                     FoldRefused, NothingToRecover, UnwritableEvent, CanvasEventLogError, FileError>;

    Case value;

    [[nodiscard]] std::string message() const;
    bool operator==(const CanvasStoreError&) const = default;
};

}  // namespace tarvo
