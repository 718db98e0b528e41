#include "Canvas/CanvasApplyOutcome.hpp"

namespace tarvo {

std::string CanvasApplyOutcome::Conflict::message() const {
    auto text = "The canvas is at revision " + std::to_string(current) + ", not at " +
                std::to_string(expected) + " as expected";
    if (detail) text += ", and the operation cannot be merged: " + detail->description();
    return text + ". Read the canvas again with canvas_get_state, and retry with revision " +
           std::to_string(current) + " if the operation still makes sense.";
}

}  // namespace tarvo
