#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// Stands for every stretch of bytes that is no UTF-8.
inline constexpr char32_t replacementCharacter = 0xFFFD;

/// One step through a text.
struct DecodedCodePoint {
    char32_t codePoint = replacementCharacter;
    /// The bytes it takes, 1 to 4; of a broken one the longest part that some whole one begins with.
    std::uint8_t length = 1;
    bool isValid = false;

    bool operator==(const DecodedCodePoint&) const = default;
};

/// `firstCodePoint` and `lastCodePoint` of a text whose byte at that end is not ASCII.
[[nodiscard]] DecodedCodePoint firstCodePointBeyondASCII(std::string_view text);
[[nodiscard]] DecodedCodePoint lastCodePointBeyondASCII(std::string_view text);

/// The code point at the front of a text that is not empty. What is broken is replaced as the Unicode
/// Standard recommends ("Substitution of Maximal Subparts", section 3.9): surrogates and overlong forms are
/// broken.
[[nodiscard]] inline DecodedCodePoint firstCodePoint(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.front());
    return first < 0x80 ? DecodedCodePoint{first, 1, true} : firstCodePointBeyondASCII(text);
}

/// The same at the back. Stepping backwards gives the steps of going forwards.
[[nodiscard]] inline DecodedCodePoint lastCodePoint(std::string_view text) {
    const auto last = static_cast<unsigned char>(text.back());
    return last < 0x80 ? DecodedCodePoint{last, 1, true} : lastCodePointBeyondASCII(text);
}

/// The code points of a text for a range-based loop; the text must outlive it.
class CodePoints {
  public:
    explicit CodePoints(std::string_view text) : text_(text) {}

    struct End {};
    class Iterator {
      public:
        explicit Iterator(std::string_view rest) : rest_(rest) { decode(); }
        char32_t operator*() const { return current_.codePoint; }
        Iterator& operator++() {
            rest_.remove_prefix(current_.length);
            decode();
            return *this;
        }
        bool operator!=(End) const { return !rest_.empty(); }

      private:
        void decode() {
            if (!rest_.empty()) current_ = firstCodePoint(rest_);
        }

        std::string_view rest_;
        DecodedCodePoint current_;
    };

    [[nodiscard]] Iterator begin() const { return Iterator(text_); }
    [[nodiscard]] End end() const { return {}; }

  private:
    std::string_view text_;
};

[[nodiscard]] bool isValidUTF8(std::string_view text);
/// The bytes as a text, or nothing when they are none.
[[nodiscard]] std::optional<std::string> validUTF8(std::string bytes);

/// How many bytes at the front of the text are ASCII.
[[nodiscard]] std::size_t asciiPrefixLength(std::string_view text);
[[nodiscard]] inline bool isASCII(std::string_view text) {
    return asciiPrefixLength(text) == text.size();
}

/// What comes behind the byte order mark that some editors begin a text with; a text without one is the same.
/// RFC 8259, section 8.1, lets a reader of JSON pass over it.
[[nodiscard]] inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

/// Puts a code point at the end of a text; one that Unicode does not have becomes the replacement character.
void appendCodePoint(std::string& text, char32_t codePoint);

/// The text with every broken stretch replaced by U+FFFD. A valid text comes back unchanged.
[[nodiscard]] std::string repaired(std::string_view text);

/// The longest front part of at most `byteCount` bytes that does not end within a code point.
[[nodiscard]] std::string_view cutToBytes(std::string_view text, std::size_t byteCount);

}  // namespace tarvo
