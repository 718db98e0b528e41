#include "Canvas/CanvasIdentifier.hpp"

#include <cstddef>

#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

constexpr std::size_t characterLimit = 128;

constexpr bool isAllowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<std::string> CanvasIdentifier::sanitized(std::string_view id) {
    std::string token;
    token.reserve(id.size());
    while (!id.empty()) {
        // Nothing allowed joins what is before it: where such a one follows, this is a character by itself.
        const bool isAlone = isAllowed(id.front()) && (id.size() == 1 || isAllowed(id[1]));
        const auto character = isAlone ? id.substr(0, 1) : prefixOfCharacters(id, 1);
        token += character.size() == 1 && isAllowed(character.front()) ? character.front() : '-';
        id.remove_prefix(character.size());
    }
    const auto first = token.find_first_not_of('-');
    if (first == std::string::npos) return std::nullopt;
    token.erase(token.find_last_not_of('-') + 1);
    token.erase(0, first);
    // Neither "." nor ".." can be left: a full stop is replaced like any other character.
    if (token.size() > characterLimit) return std::nullopt;
    return token;
}

std::string CanvasIdentifier::unusableText(std::string_view id) {
    return "canvas id \"" + std::string(id) + "\" cannot be expressed as a path component";
}

}  // namespace tarvo
