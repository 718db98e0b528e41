#include "Text/WhiteSpace.hpp"

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

template <bool (*isOfClass)(char32_t)>
std::string_view withoutLeading(std::string_view text) {
    while (!text.empty()) {
        const auto first = firstCodePoint(text);
        if (!isOfClass(first.codePoint)) break;
        text.remove_prefix(first.length);
    }
    return text;
}

template <bool (*isOfClass)(char32_t)>
std::string_view withoutTrailing(std::string_view text) {
    while (!text.empty()) {
        const auto last = lastCodePoint(text);
        if (!isOfClass(last.codePoint)) break;
        text.remove_suffix(last.length);
    }
    return text;
}

std::string_view withoutLeadingWhiteSpace(std::string_view text) {
    return withoutLeading<isWhiteSpace>(text);
}

/// The bytes up to the first white space.
std::size_t wordLength(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size()) {
        const auto next = firstCodePoint(text.substr(length));
        if (isWhiteSpace(next.codePoint)) break;
        length += next.length;
    }
    return length;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    return withoutTrailing<isWhiteSpace>(withoutLeadingWhiteSpace(text));
}

std::string_view trimmedOfInlineSpace(std::string_view text) {
    return withoutTrailing<isInlineSpace>(withoutLeading<isInlineSpace>(text));
}

bool isBlank(std::string_view text) {
    return withoutLeadingWhiteSpace(text).empty();
}

std::vector<std::string_view> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string_view> words;
    for (text = withoutLeadingWhiteSpace(text); !text.empty(); text = withoutLeadingWhiteSpace(text)) {
        const std::size_t length = wordLength(text);
        words.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return words;
}

}  // namespace tarvo
