#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

#include "Text/WhiteSpace.hpp"

namespace tarvo {

/// Whether a character takes no room where a text is shown: a control that is no white space, or one of those
/// that only join, order or vary others. A text may be split by them and still look whole.
[[nodiscard]] constexpr bool isUnseen(char32_t c) {
    constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE0FFF}};
    if (isControl(c)) return !isWhiteSpace(c);
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace tarvo
