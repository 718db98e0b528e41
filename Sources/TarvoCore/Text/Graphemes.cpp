#include "Text/Graphemes.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <limits>

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

/// Walks a text from character to character.
class CharacterWalk {
  public:
    explicit CharacterWalk(std::string_view text) : text_(text) {}

    [[nodiscard]] bool isAtEnd() const { return position_ == text_.size(); }
    [[nodiscard]] std::size_t position() const { return position_; }

    /// Goes to where the character that starts here ends.
    void advance() {
        auto current = take();
        utf8proc_int32_t state = 0;
        for (std::size_t length = 1; length < maxCharacterCodePoints && !isAtEnd(); ++length) {
            const auto next = firstCodePoint(text_.substr(position_));
            if (isBreak(current, next.codePoint, state)) return;
            position_ += next.length;
            current = next.codePoint;
        }
    }

  private:
    char32_t take() {
        const auto first = firstCodePoint(text_.substr(position_));
        position_ += first.length;
        return first.codePoint;
    }

    static bool isBreak(char32_t left, char32_t right, utf8proc_int32_t& state) {
        if (left < 0x80 && right < 0x80) return left != '\r' || right != '\n';
        return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(left),
                                                static_cast<utf8proc_int32_t>(right), &state) != 0;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

struct Reach {
    std::size_t characters;
    std::size_t bytes;
};

/// How far `limit` characters go.
Reach reachOf(std::string_view text, std::size_t limit) {
    CharacterWalk walk(text);
    std::size_t characters = 0;
    while (characters < limit && !walk.isAtEnd()) {
        walk.advance();
        ++characters;
    }
    return {characters, walk.position()};
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    return reachOf(text, std::numeric_limits<std::size_t>::max()).characters;
}

bool hasMoreCharactersThan(std::string_view text, std::size_t limit) {
    return text.size() > limit && reachOf(text, limit).bytes < text.size();
}

std::string_view prefixOfCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return text;
    return text.substr(0, reachOf(text, count).bytes);
}

}  // namespace tarvo
