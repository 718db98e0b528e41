#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvo {

/// How large an operation is, as the limits count it. Sizes are in bytes.
struct CanvasOperationShape {
    struct Measured {
        std::string elementID;
        std::size_t bytes = 0;
        bool operator==(const Measured&) const = default;
    };

    std::size_t elementCount = 0;
    std::size_t encodedBytes = 0;
    std::optional<Measured> longestText;
    std::optional<Measured> largestAttachment;

    bool operator==(const CanvasOperationShape&) const = default;
};

}  // namespace tarvo
