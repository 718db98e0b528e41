#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Canvas/CanvasDocument.hpp"

namespace tarvo {

/// What a careful eye would remark on a drawing after a change of it.
namespace CanvasAdvice {

/// More than so many remarks are counted only.
inline constexpr std::size_t noteLimit = 8;

/// Plain sentences about the elements that were changed, deleted ones included, and about what the change did
/// to others: texts that overlap, arrows with a loose end, elements outside their frame, texts wider than
/// their container, elements exactly on top of one another or far from the rest. A last one tells how many
/// there are beyond `noteLimit`. The cost is that of one look at each element of the scene and, for each
/// changed text, at each text.
[[nodiscard]] std::vector<std::string> notes(const CanvasDocument& scene,
                                             const std::vector<std::string>& changedIDs);

}  // namespace CanvasAdvice
}  // namespace tarvo
