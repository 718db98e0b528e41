#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

/// "1 event", "2 events"; `many` is given where an "s" does not do.
[[nodiscard]] inline std::string countOf(std::size_t count, std::string_view one,
                                         std::string_view many = {}) {
    auto text = std::to_string(count) + " ";
    if (count == 1) return text.append(one);
    return many.empty() ? text.append(one).append("s") : text.append(many);
}

}  // namespace tarvo
