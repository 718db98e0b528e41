#include "Canvas/CanvasQuotedID.hpp"

#include "Text/Graphemes.hpp"
#include "Text/TerminalText.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {

std::string quotedCanvasID(std::string_view id) {
    constexpr std::size_t characterLimit = 128;
    // A character can be made of any number of code points.
    constexpr std::size_t byteLimit = 512;
    const auto shown = cutToBytes(prefixOfCharacters(id, characterLimit), byteLimit);
    return "\"" + onOneLine(shown) + (shown.size() < id.size() ? "…\"" : "\"");
}

}  // namespace tarvo
