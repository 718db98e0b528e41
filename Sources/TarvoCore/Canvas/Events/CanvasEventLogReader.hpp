#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/Events/CanvasEventLog.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What was wrong with the line at which a log stopped. Lines count from 1.
struct CanvasEventLogStopReason {
    struct UndecodableLine {
        std::int64_t lineNumber = 0;
        bool operator==(const UndecodableLine&) const = default;
    };
    struct SequenceGap {
        std::int64_t expectedSeq = 0;
        std::int64_t foundSeq = 0;
        std::int64_t lineNumber = 0;
        bool operator==(const SequenceGap&) const = default;
    };
    struct SequenceRegression {
        std::int64_t lastSeq = 0;
        std::int64_t foundSeq = 0;
        std::int64_t lineNumber = 0;
        bool operator==(const SequenceRegression&) const = default;
    };
    /// The event belongs to another workspace or canvas.
    struct ForeignEvent {
        std::string expected;
        std::string found;
        std::int64_t lineNumber = 0;
        bool operator==(const ForeignEvent&) const = default;
    };
    struct UnsupportedSchemaVersion {
        std::int64_t found = 0;
        std::int64_t supported = 0;
        std::int64_t lineNumber = 0;
        bool operator==(const UnsupportedSchemaVersion&) const = default;
    };
    struct OversizedLine {
        std::size_t limit = 0;
        bool operator==(const OversizedLine&) const = default;
    };
    using Case = std::variant<UndecodableLine, SequenceGap, SequenceRegression, ForeignEvent,
                              UnsupportedSchemaVersion, OversizedLine>;

    Case value;

    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasEventLogStopReason&) const = default;
};

/// Where a log stopped being one that can be trusted, and what would make it go on.
struct CanvasEventLogStop {
    CanvasEventLogStopReason reason;
    std::optional<std::int64_t> lastVerifiedSeq;
    std::int64_t eventCount = 0;
    /// Of the first byte of the line that stopped it.
    std::uint64_t quarantineByteOffset = 0;
    CanvasEventLogRecovery recovery;

    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasEventLogStop&) const = default;
};

/// How a replay ended.
struct CanvasEventLogOutcome {
    struct Clean {
        std::optional<std::int64_t> lastVerifiedSeq;
        std::int64_t eventCount = 0;
        bool operator==(const Clean&) const = default;
    };
    /// The file ends within a line, as a write that was cut short leaves it.
    struct TrailingTear {
        std::optional<std::int64_t> lastVerifiedSeq;
        std::int64_t eventCount = 0;
        std::uint64_t tornBytes = 0;
        bool operator==(const TrailingTear&) const = default;
    };
    using Case = std::variant<Clean, TrailingTear, CanvasEventLogStop>;

    Case value;

    [[nodiscard]] const CanvasEventLogStop* stop() const { return std::get_if<CanvasEventLogStop>(&value); }
    [[nodiscard]] bool isOpenable() const { return stop() == nullptr; }
    [[nodiscard]] std::int64_t eventCount() const;
    [[nodiscard]] std::optional<std::int64_t> lastVerifiedSeq() const;
    bool operator==(const CanvasEventLogOutcome&) const = default;
};

struct CanvasEventLogReadResult {
    std::vector<CanvasEvent> events;
    CanvasEventLogOutcome outcome;
};

/// Reads a log and verifies each of its lines: that it decodes, is of a version that is understood, belongs
/// to this workspace and canvas, and goes on from the line before. It repairs nothing.
///
/// A plain value; any thread may call, beside the writer too. Memory is bounded by a chunk and a line.
struct CanvasEventLogReader {
    std::filesystem::path root;
    /// Bytes that are read at a time; 0 counts as 1.
    std::size_t chunkByteCount = CanvasEventLog::defaultChunkByteCount;
    /// A line without end beyond this stops the log; 0 counts as 1.
    std::size_t maxLineByteCount = CanvasEventLog::defaultMaxLineByteCount;

    /// Takes an event; false refuses it, and its line counts as one that does not decode. `byteCount` is the
    /// length of its line without the newline.
    using Consumer = std::function<bool(CanvasEvent&& event, std::size_t byteCount)>;

    /// Hands over each verified event in the order of the file. With `continuingFromSeq`, where the history
    /// before ends, the first line must be the one behind it; without, it may have any number. A missing file
    /// is a clean log without events.
    [[nodiscard]] Result<CanvasEventLogOutcome, CanvasEventLogError> replay(
        std::string_view canvasID, const UUID& workspaceID, std::optional<std::int64_t> continuingFromSeq,
        const Consumer& onEvent) const;
    /// The same of any file with lines of the canvas, a rotated log or a copy.
    [[nodiscard]] Result<CanvasEventLogOutcome, CanvasEventLogError> replayFile(
        const std::filesystem::path& file, std::string_view canvasID, const UUID& workspaceID,
        std::optional<std::int64_t> continuingFromSeq, const Consumer& onEvent) const;

    /// All verified events at once.
    [[nodiscard]] Result<CanvasEventLogReadResult, CanvasEventLogError> load(
        std::string_view canvasID, const UUID& workspaceID,
        std::optional<std::int64_t> continuingFromSeq) const;
};

}  // namespace tarvo
