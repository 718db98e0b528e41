#pragma once

#include <cstddef>
#include <vector>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasOperation.hpp"
#include "Canvas/CanvasOperationRejection.hpp"
#include "Canvas/CanvasOperationShape.hpp"
#include "Canvas/CanvasState.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What an operation must be before it is worked out.
namespace CanvasOperationChecks {

/// Refuses, without a look at the scene, what no scene could take: numbers that are not finite, ids that
/// cannot be used or stand twice, arrows from an element to itself, frames in themselves, patches that change
/// nothing, comments that are blank or too long.
[[nodiscard]] Result<void, CanvasOperationRejection> validateStructure(const CanvasOperation& operation);

/// How large the operation is. Of the document only the files are looked at, for the images that the
/// operation brings. Refuses what has no JSON form.
[[nodiscard]] Result<CanvasOperationShape, CanvasOperationRejection> measure(const CanvasOperation& operation,
                                                                             const CanvasDocument& document);

/// The positions of the elements that the operation names, in its order; those of new ones lie behind the
/// scene. Refuses elements that are not there and elements that are locked. An element that was deleted can
/// be restored, and its id can be used anew; to all else it is not there.
[[nodiscard]] Result<std::vector<std::size_t>, CanvasOperationRejection> validateTargets(
    const CanvasOperation& operation, const CanvasState& in);

}  // namespace CanvasOperationChecks
}  // namespace tarvo
