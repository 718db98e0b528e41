#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Why an event is no continuation of a projection.
struct CanvasReducerError {
    struct SequenceGap {
        std::int64_t expected = 0;
        std::int64_t found = 0;
        bool operator==(const SequenceGap&) const = default;
    };
    struct SequenceReplay {
        std::int64_t upToSeq = 0;
        std::int64_t found = 0;
        bool operator==(const SequenceReplay&) const = default;
    };
    struct CanvasMismatch {
        std::string expected;
        std::string found;
        bool operator==(const CanvasMismatch&) const = default;
    };
    struct UnsupportedSchemaVersion {
        std::int64_t found = 0;
        std::int64_t supported = 0;
        bool operator==(const UnsupportedSchemaVersion&) const = default;
    };
    using Case = std::variant<SequenceGap, SequenceReplay, CanvasMismatch, UnsupportedSchemaVersion>;

    Case value;

    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasReducerError&) const = default;
};

/// Folds events into a projection. An event that no longer fits what the canvas is by then is an anomaly, not
/// a failure; only what breaks the sequence is. Each event leaves the steps that undo it, so undo replays
/// nothing. A projection is unchanged on failure.
namespace CanvasReducer {

[[nodiscard]] Result<void, CanvasReducerError> apply(const CanvasEvent& event, CanvasProjection& to);
[[nodiscard]] Result<void, CanvasReducerError> fold(const std::vector<CanvasEvent>& events,
                                                    CanvasProjection& into);
/// The same, noting the idempotency key of each event.
[[nodiscard]] Result<void, CanvasReducerError> applyRecordingIdempotency(const CanvasEvent& event,
                                                                         CanvasProjection& to);
[[nodiscard]] Result<void, CanvasReducerError> foldRecordingIdempotency(
    const std::vector<CanvasEvent>& events, CanvasProjection& into);

}  // namespace CanvasReducer
}  // namespace tarvo
