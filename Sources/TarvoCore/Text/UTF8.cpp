#include "Text/UTF8.hpp"

#include <algorithm>
#include <cstring>

namespace tarvo {
namespace {

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// What a lead byte announces: the sequence's length and the bounds of its second byte, which alone keep out
/// overlong forms, surrogates and what lies beyond U+10FFFF (the Unicode Standard, table 3-7).
struct Lead {
    std::uint8_t length;
    unsigned char secondLeast;
    unsigned char secondMost;
};

constexpr Lead leadFor(unsigned char byte) {
    if (byte < 0xC2 || byte > 0xF4) return {1, 0, 0};
    if (byte < 0xE0) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte < 0xF0) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {4, 0x80, 0xBF};
}

constexpr std::size_t longestSequence = 4;

}  // namespace

DecodedCodePoint firstCodePointBeyondASCII(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.front());
    const Lead lead = leadFor(first);
    if (lead.length == 1) return {replacementCharacter, 1, false};
    auto codePoint = static_cast<char32_t>(first & (0x7F >> lead.length));
    for (std::uint8_t i = 1; i < lead.length; ++i) {
        if (i == text.size()) return {replacementCharacter, i, false};
        const auto byte = static_cast<unsigned char>(text[i]);
        const unsigned char least = i == 1 ? lead.secondLeast : 0x80;
        const unsigned char most = i == 1 ? lead.secondMost : 0xBF;
        if (byte < least || byte > most) return {replacementCharacter, i, false};
        codePoint = codePoint << 6 | (byte & 0x3FU);
    }
    return {codePoint, lead.length, true};
}

DecodedCodePoint lastCodePointBeyondASCII(std::string_view text) {
    // A sequence ends here if its lead, at most three bytes back, reaches exactly to the end.
    const std::size_t farthest = std::min(longestSequence, text.size());
    for (std::size_t back = 1; back <= farthest; ++back) {
        const std::string_view tail = text.substr(text.size() - back);
        if (isContinuation(tail.front())) continue;
        const auto decoded = firstCodePoint(tail);
        if (decoded.length == back) return decoded;
        break;
    }
    return {replacementCharacter, 1, false};
}

bool isValidUTF8(std::string_view text) {
    while (true) {
        text.remove_prefix(asciiPrefixLength(text));
        if (text.empty()) return true;
        const auto decoded = firstCodePoint(text);
        if (!decoded.isValid) return false;
        text.remove_prefix(decoded.length);
    }
}

std::optional<std::string> validUTF8(std::string bytes) {
    if (!isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

std::size_t asciiPrefixLength(std::string_view text) {
    constexpr std::uint64_t highBits = 0x8080808080808080U;
    std::size_t length = 0;
    for (std::uint64_t word = 0; length + sizeof word <= text.size(); length += sizeof word) {
        std::memcpy(&word, text.data() + length, sizeof word);
        if ((word & highBits) != 0) break;
    }
    while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80) ++length;
    return length;
}

void appendCodePoint(std::string& text, char32_t codePoint) {
    const bool exists = codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    if (!exists) codePoint = replacementCharacter;
    const auto put = [&](char32_t byte) { text += static_cast<char>(byte); };
    const auto putContinuation = [&](int shift) { put(0x80 | (codePoint >> shift & 0x3F)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | codePoint >> 6);
        putContinuation(0);
    } else if (codePoint < 0x10000) {
        put(0xE0 | codePoint >> 12);
        putContinuation(6);
        putContinuation(0);
    } else {
        put(0xF0 | codePoint >> 18);
        putContinuation(12);
        putContinuation(6);
        putContinuation(0);
    }
}

std::string repaired(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string result;
    result.reserve(text.size() + 2);
    while (!text.empty()) {
        const auto decoded = firstCodePoint(text);
        if (decoded.isValid) {
            result.append(text.substr(0, decoded.length));
        } else {
            appendCodePoint(result, replacementCharacter);
        }
        text.remove_prefix(decoded.length);
    }
    return result;
}

std::string_view cutToBytes(std::string_view text, std::size_t byteCount) {
    if (text.size() <= byteCount) return text;
    for (std::size_t back = 1; back < longestSequence && back <= byteCount; ++back) {
        const std::size_t start = byteCount - back;
        if (isContinuation(text[start])) continue;
        const auto decoded = firstCodePoint(text.substr(start));
        return text.substr(0, decoded.length > back ? start : byteCount);
    }
    return text.substr(0, byteCount);
}

}  // namespace tarvo
