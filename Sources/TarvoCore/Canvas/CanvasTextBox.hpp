#pragma once

#include <string_view>
#include <vector>

#include "Canvas/CanvasElement.hpp"

namespace tarvo {

/// How a text element is set. What its file does not tell has the defaults of the format.
struct CanvasTextBox {
    double fontSize = 20;
    /// From one line to the next.
    double lineAdvance = 25;
    /// The lines of the element's text; they point into it.
    std::vector<std::string_view> lines;

    [[nodiscard]] static CanvasTextBox of(const CanvasElement& element);
    /// The element's own box, or, for a text that was never measured, what it takes by rule of thumb.
    [[nodiscard]] static CanvasRect boundsOf(const CanvasElement& element);
};

}  // namespace tarvo
