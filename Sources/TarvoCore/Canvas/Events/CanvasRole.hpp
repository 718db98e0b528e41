#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What an actor may do on a canvas, in ascending power: a viewer looks, a commenter proposes, an editor
/// changes, an owner grants roles too.
enum class CanvasRole { viewer, commenter, editor, owner };

template <>
inline constexpr auto wire<CanvasRole> = words<CanvasRole>({{CanvasRole::viewer, "viewer"},
                                                            {CanvasRole::commenter, "commenter"},
                                                            {CanvasRole::editor, "editor"},
                                                            {CanvasRole::owner, "owner"}});

}  // namespace tarvo
