#include "Text/Folding.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using CodePoint = utf8proc_int32_t;

/// Hands every code point that one becomes under the options to `take`.
template <class Take>
void forEachResult(char32_t codePoint, int options, Take take) {
    // Three times what any canonical decomposition or case folding needs.
    std::array<CodePoint, 16> results{};
    int lastBoundClass = 0;
    const auto count =
        utf8proc_decompose_char(static_cast<CodePoint>(codePoint), results.data(), results.size(),
                                static_cast<utf8proc_option_t>(options), &lastBoundClass);
    for (utf8proc_ssize_t i = 0; i < count; ++i) take(results[static_cast<std::size_t>(i)]);
}

utf8proc_propval_t combiningClass(CodePoint codePoint) {
    return utf8proc_get_property(codePoint)->combining_class;
}

/// Puts marks into canonical order. The library's own sorting takes quadratic time on a long run of marks.
void orderMarks(std::vector<CodePoint>& text) {
    const auto isMark = [](CodePoint c) { return combiningClass(c) != 0; };
    auto run = std::find_if(text.begin(), text.end(), isMark);
    while (run != text.end()) {
        const auto end = std::find_if_not(run, text.end(), isMark);
        std::stable_sort(run, end,
                         [](CodePoint a, CodePoint b) { return combiningClass(a) < combiningClass(b); });
        run = std::find_if(end, text.end(), isMark);
    }
}

void compose(std::vector<CodePoint>& text) {
    const auto length =
        utf8proc_normalize_utf32(text.data(), static_cast<utf8proc_ssize_t>(text.size()),
                                 static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    text.resize(static_cast<std::size_t>(length));
}

void appendLowerCaseASCII(std::string& result, std::string_view text) {
    const auto length = result.size();
    result += text;
    std::transform(result.begin() + static_cast<std::ptrdiff_t>(length), result.end(),
                   result.begin() + static_cast<std::ptrdiff_t>(length),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

/// Lowers the stretches of ASCII, for which all the operations agree, and leaves each other code point to
/// `map`.
template <class Map>
std::string mapped(std::string_view text, Map map) {
    std::string result;
    result.reserve(text.size());
    while (true) {
        const std::size_t length = asciiPrefixLength(text);
        appendLowerCaseASCII(result, text.substr(0, length));
        text.remove_prefix(length);
        if (text.empty()) return result;
        const auto next = firstCodePoint(text);
        map(next.codePoint, result);
        text.remove_prefix(next.length);
    }
}

}  // namespace

std::string foldedCaseAndDiacritics(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    if (isASCII(text)) {
        appendLowerCaseASCII(result, text);
        return result;
    }
    std::vector<CodePoint> folded;
    folded.reserve(text.size());
    for (const char32_t codePoint : CodePoints(text)) {
        forEachResult(codePoint, UTF8PROC_DECOMPOSE, [&](CodePoint part) {
            if (utf8proc_category(part) == UTF8PROC_CATEGORY_MN) return;
            forEachResult(static_cast<char32_t>(part), UTF8PROC_CASEFOLD,
                          [&](CodePoint last) { folded.push_back(last); });
        });
    }
    orderMarks(folded);
    compose(folded);
    for (const CodePoint codePoint : folded) appendCodePoint(result, static_cast<char32_t>(codePoint));
    return result;
}

std::string lowerCased(std::string_view text) {
    return mapped(text, [](char32_t codePoint, std::string& result) {
        // The one letter that becomes two whatever stands beside it.
        constexpr char32_t capitalDottedI = 0x130;
        if (codePoint == capitalDottedI) {
            result += "i\xCC\x87";
        } else {
            appendCodePoint(result,
                            static_cast<char32_t>(utf8proc_tolower(static_cast<CodePoint>(codePoint))));
        }
    });
}

std::string caseFolded(std::string_view text) {
    return mapped(text, [](char32_t codePoint, std::string& result) {
        forEachResult(codePoint, UTF8PROC_CASEFOLD,
                      [&](CodePoint part) { appendCodePoint(result, static_cast<char32_t>(part)); });
    });
}

}  // namespace tarvo
