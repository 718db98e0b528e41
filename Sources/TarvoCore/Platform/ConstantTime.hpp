#pragma once

#include <string_view>

namespace tarvo {

/// Whether two secrets are equal, in a time that depends on their lengths only and tells nothing of where
/// they first differ. Different lengths answer at once.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace tarvo
