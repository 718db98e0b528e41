#include "Canvas/State/CanvasSnapshot.hpp"

#include "Canvas/CanvasIdentifier.hpp"

namespace tarvo {

bool CanvasSnapshot::describes(std::string_view ofCanvasID, const UUID& ofWorkspaceID) const {
    if (version != currentVersion || workspaceID != ofWorkspaceID) return false;
    const auto token = CanvasIdentifier::sanitized(ofCanvasID);
    return token && CanvasIdentifier::sanitized(canvasID) == token &&
           (!projection.canvasID || CanvasIdentifier::sanitized(*projection.canvasID) == token);
}

}  // namespace tarvo
