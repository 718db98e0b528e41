#include "Text/XMLText.hpp"

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

bool isXMLCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

}  // namespace

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const auto codePoint : CodePoints(text)) {
        switch (codePoint) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            // Readers turn these into blanks when they stand in an attribute as they are.
            case '\t':
                escaped += "&#9;";
                break;
            case '\n':
                escaped += "&#10;";
                break;
            case '\r':
                escaped += "&#13;";
                break;
            default:
                appendCodePoint(escaped, isXMLCharacter(codePoint) ? codePoint : replacementCharacter);
        }
    }
    return escaped;
}

}  // namespace tarvo
