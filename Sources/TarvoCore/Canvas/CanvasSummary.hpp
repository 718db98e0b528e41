#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasRect.hpp"

namespace tarvo {

/// A scene in short. All but `deletedCount` tells of the live elements alone.
struct CanvasSummary {
    static constexpr std::size_t labelCharacterLimit = 120;
    static constexpr std::size_t labelByteLimit = 240;

    std::int64_t elementCount = 0;
    std::int64_t deletedCount = 0;
    std::map<std::string, std::int64_t> countsByType;
    /// Around all of them; absent when there are none.
    std::optional<CanvasRect> bounds;
    /// The elements' texts that are not blank, in the order of the scene, each cut to the two limits.
    std::vector<std::string> labels;
    /// Whether there are more labels than were asked for.
    bool truncatedLabels = false;
    /// Whether one of the labels was cut.
    bool shortenedLabels = false;

    bool operator==(const CanvasSummary&) const = default;
};

}  // namespace tarvo
