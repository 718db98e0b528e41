#pragma once

#include <string>
#include <string_view>

namespace tarvo {

/// An id or a name out of a scene for use in a sentence: in double quotes, on one line, and cut when it is
/// longer than any id need be.
[[nodiscard]] std::string quotedCanvasID(std::string_view id);

}  // namespace tarvo
