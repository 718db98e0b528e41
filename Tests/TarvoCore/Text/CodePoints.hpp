#pragma once

#include <string>
#include <string_view>

#include "Text/UTF8.hpp"

namespace tarvo {

inline std::string utf8(std::u32string_view codePoints) {
    std::string text;
    for (const char32_t c : codePoints) appendCodePoint(text, c);
    return text;
}

}  // namespace tarvo
