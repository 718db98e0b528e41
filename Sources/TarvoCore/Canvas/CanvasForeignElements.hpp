#pragma once

#include <string>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What another program drew in a scene file that is derived from a log of events.
namespace CanvasForeignElements {

/// The ids of those elements of the scene that look as no event ever made them: neither as in `present`, the
/// canvas that the events come to, nor as any event on the disk names them. What only lags behind, as a crash
/// leaves it, is not among them, nor is an element that another program only read and wrote again (a higher
/// version, an `index`). Reads the log and those that were put away, when `present` does not tell; what
/// cannot be read there makes no element known.
[[nodiscard]] std::vector<std::string> in(const CanvasElementList& scene, const CanvasElementList& present,
                                          const CanvasEventLogReader& reader, const std::string& canvasID,
                                          const UUID& workspaceID);

}  // namespace CanvasForeignElements
}  // namespace tarvo
