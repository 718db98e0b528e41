#pragma once

#include <cstdint>
#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// One life of an element id: an id that is created again begins another.
struct CanvasElementLineage {
    std::string elementID;
    /// The event that created it.
    std::int64_t originSeq = 0;

    bool operator==(const CanvasElementLineage&) const = default;
};

template <>
inline constexpr auto wire<CanvasElementLineage> =
    record(required("elementID", &CanvasElementLineage::elementID),
           required("originSeq", &CanvasElementLineage::originSeq));

}  // namespace tarvo
