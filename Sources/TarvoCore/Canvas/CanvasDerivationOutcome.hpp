#pragma once

#include <cstddef>
#include <variant>

#include "Canvas/CanvasRepairTask.hpp"

namespace tarvo {

/// What deriving the portable file came to.
struct CanvasDerivationOutcome {
    struct Wrote {
        std::size_t elementCount = 0;
        std::size_t byteCount = 0;
        bool operator==(const Wrote&) const = default;
    };
    struct SkippedCanvasNotOpen {
        bool operator==(const SkippedCanvasNotOpen&) const = default;
    };
    using Case = std::variant<Wrote, CanvasRepairTask::Kind, SkippedCanvasNotOpen>;

    Case value;
    bool operator==(const CanvasDerivationOutcome&) const = default;
};

}  // namespace tarvo
