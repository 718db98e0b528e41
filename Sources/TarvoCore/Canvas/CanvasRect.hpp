#pragma once

#include <algorithm>

namespace tarvo {

/// An upright rectangle on a canvas; y grows downwards.
struct CanvasRect {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    /// Whether the two share a point; touching edges do.
    [[nodiscard]] bool intersects(const CanvasRect& other) const {
        return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
    }
    /// The smallest rectangle around both.
    [[nodiscard]] CanvasRect united(const CanvasRect& other) const {
        return {std::min(minX, other.minX), std::min(minY, other.minY), std::max(maxX, other.maxX),
                std::max(maxY, other.maxY)};
    }

    bool operator==(const CanvasRect&) const = default;
};

}  // namespace tarvo
