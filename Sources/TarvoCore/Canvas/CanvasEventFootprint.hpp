#pragma once

#include <optional>

#include "Canvas/CanvasFootprint.hpp"
#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/State/CanvasProjection.hpp"

namespace tarvo {

/// What a logged event touched, for a canvas whose operations are not in memory any more. Where that cannot
/// be told property by property, `existence` stands for everything; nothing when it cannot be told at all.
[[nodiscard]] std::optional<CanvasFootprint> footprintOf(const CanvasEvent& event,
                                                         const CanvasProjection& after);

}  // namespace tarvo
