#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Canvas/CanvasCommit.hpp"
#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasOperation.hpp"
#include "Canvas/CanvasOperationRejection.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// How operations change elements.
namespace CanvasMutation {

/// What a change leaves on each element that it changes.
struct Stamp {
    std::int64_t revision = 0;
    Milliseconds timestampMS;

    /// Raises the version by one and sets the time and a nonce that follows from id and revision.
    void mark(CanvasElement& element) const;
};

using Changes = std::vector<CanvasElementChange>;

/// What the operation does to the elements that it names, which are known to be there and at those positions.
/// The document stays as it is. Refused is what would take a coordinate out of the range of numbers.
[[nodiscard]] Result<Changes, CanvasOperationRejection> mutate(const CanvasOperation& operation,
                                                               const CanvasDocument& in,
                                                               const std::vector<std::size_t>& positions,
                                                               const Stamp& stamp);

}  // namespace CanvasMutation

}  // namespace tarvo
