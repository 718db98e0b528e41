#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// Why an actor may not change canvases for now.
enum class CanvasPauseReason { manual, conflictLoop, allAgents };

template <>
inline constexpr auto wire<CanvasPauseReason> =
    words<CanvasPauseReason>({{CanvasPauseReason::manual, "manual"},
                              {CanvasPauseReason::conflictLoop, "conflictLoop"},
                              {CanvasPauseReason::allAgents, "allAgents"}});

}  // namespace tarvo
