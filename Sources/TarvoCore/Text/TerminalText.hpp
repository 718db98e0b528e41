#pragma once

#include <string>
#include <string_view>

namespace tarvo {

/// Text that came from elsewhere, fit for one line of a terminal: line ends and characters that would steer
/// it, or turn the reading direction of what follows, are blanks.
[[nodiscard]] std::string onOneLine(std::string_view text);

}  // namespace tarvo
