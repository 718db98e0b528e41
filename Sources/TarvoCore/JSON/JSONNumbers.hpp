#pragma once

#include <string_view>

namespace tarvo {

/// Whether every number in a JSON text is, to its last digit, what `JSONValue` makes of it and writes back.
/// An integer beyond 2^53 mostly is not, nor is a fraction with more digits than a double tells apart;
/// another spelling of the same number (1.0, 1e3) is. False for what is no JSON.
[[nodiscard]] bool numbersSurvive(std::string_view json);

}  // namespace tarvo
