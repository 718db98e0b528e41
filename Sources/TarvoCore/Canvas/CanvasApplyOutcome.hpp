#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Canvas/CanvasActivityEntry.hpp"
#include "Canvas/CanvasMergeConflict.hpp"
#include "Canvas/CanvasOperationRejection.hpp"
#include "Canvas/CanvasProposal.hpp"
#include "Canvas/CanvasState.hpp"

namespace tarvo {

/// The outcomes without what they carry.
enum class CanvasOutcomeKind { applied, proposed, conflict, rejected };

/// What became of an operation.
struct CanvasApplyOutcome {
    struct Applied {
        CanvasState state;
        CanvasActivityEntry entry;
        /// The request's key was used before, for what the entry tells: nothing was done this time.
        bool wasDoneBefore = false;
        bool operator==(const Applied&) const = default;
    };
    struct Proposed {
        CanvasProposal proposal;
        bool operator==(const Proposed&) const = default;
    };
    /// The canvas has moved on from the revision that was expected.
    struct Conflict {
        std::int64_t current = 0;
        std::int64_t expected = 0;
        /// Why the two could not be merged; absent when no merge was asked for.
        std::optional<CanvasMergeConflict> detail{};

        /// For a model to read: what happened, and what to do about it.
        [[nodiscard]] std::string message() const;
        bool operator==(const Conflict&) const = default;
    };
    struct Rejected {
        CanvasOperationRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    using Case = std::variant<Applied, Proposed, Conflict, Rejected>;

    Case value;

    [[nodiscard]] CanvasOutcomeKind kind() const { return static_cast<CanvasOutcomeKind>(value.index()); }

    /// Whether the operation came to nothing.
    [[nodiscard]] bool isRefusal() const {
        return std::holds_alternative<Conflict>(value) || std::holds_alternative<Rejected>(value);
    }
    bool operator==(const CanvasApplyOutcome&) const = default;
};

}  // namespace tarvo
