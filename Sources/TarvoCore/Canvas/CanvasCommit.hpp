#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Canvas/CanvasActivityEntry.hpp"
#include "Canvas/CanvasElement.hpp"
#include "Canvas/CanvasFootprint.hpp"

namespace tarvo {

/// What an operation does to one element.
struct CanvasElementChange {
    /// Among all elements of the scene; that of a new one is behind them.
    std::size_t position = 0;
    /// Absent for a new element.
    std::optional<CopyOnWrite<CanvasElement>> before;
    CopyOnWrite<CanvasElement> after;

    bool operator==(const CanvasElementChange&) const = default;
};

/// An operation that may land, worked out against a state that it leaves as it is: so its cost is that of
/// what it touches, not that of the scene.
struct CanvasCommit {
    /// What the canvas will have.
    std::int64_t revision = 0;
    /// In the order in which the operation names them; empty for roles and comments.
    std::vector<CanvasElementChange> elements;
    CanvasFootprint footprint;
    CanvasActivityEntry entry;

    bool operator==(const CanvasCommit&) const = default;
};

}  // namespace tarvo
