#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasOperation.hpp"

namespace tarvo {

/// An arrow bound to two elements, and the elements that know of it.
struct CanvasConnection {
    CanvasElement arrow;
    /// By position: both ends, then those that the arrow was bound to before and is no more.
    std::vector<std::pair<std::size_t, CanvasElement>> ends;

    /// Binds the arrow, a new one or one of the scene, to both ends and draws it straight from border to
    /// border. `positions` are those of arrow and ends; an arrow whose position lies behind the scene, or
    /// which was deleted, is made anew.
    [[nodiscard]] static CanvasConnection between(const CanvasOperation::ConnectElements& wanted,
                                                  const CanvasDocument& in,
                                                  const std::vector<std::size_t>& positions);
};

}  // namespace tarvo
