#pragma once

#include <cstdint>
#include <string>

#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A canvas after a change. Copies of the projection are cheap.
struct CanvasProjectionChange {
    std::string canvasID;
    UUID workspaceID;
    std::int64_t upToSeq = 0;
    CanvasProjection projection;

    bool operator==(const CanvasProjectionChange&) const = default;
};

}  // namespace tarvo
