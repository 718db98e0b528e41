#include "Text/TerminalText.hpp"

#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

std::string onOneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char32_t point : CodePoints(text)) {
        // The bidirectional controls could make a line read as another one.
        const bool turnsText = (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
        if (isControl(point) || isLineSeparator(point) || turnsText) {
            shown += ' ';
        } else {
            appendCodePoint(shown, point);
        }
    }
    return shown;
}

}  // namespace tarvo
