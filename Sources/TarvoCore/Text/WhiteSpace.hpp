#pragma once

#include <string_view>
#include <vector>

namespace tarvo {

/// Unicode's White_Space property.
[[nodiscard]] constexpr bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// What ends a line: LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
[[nodiscard]] constexpr bool isLineSeparator(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

/// What keeps words apart within a line: the tab and the general category Zs, so white space that ends no
/// line.
[[nodiscard]] constexpr bool isInlineSpace(char32_t c) {
    return isWhiteSpace(c) && !isLineSeparator(c);
}

/// The general category Cc: U+0000 to U+001F and U+007F to U+009F.
[[nodiscard]] constexpr bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The views given back point into the text handed in.

/// The text without the white space, line separators included, at both its ends.
[[nodiscard]] std::string_view trimmed(std::string_view text);

/// The text without the inline space at both its ends.
[[nodiscard]] std::string_view trimmedOfInlineSpace(std::string_view text);

/// Whether there is nothing but white space.
[[nodiscard]] bool isBlank(std::string_view text);

/// The stretches between white space, none of them empty.
[[nodiscard]] std::vector<std::string_view> splitAtWhiteSpace(std::string_view text);

}  // namespace tarvo
