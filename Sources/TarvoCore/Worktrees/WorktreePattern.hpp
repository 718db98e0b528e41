#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarvo {

/// One pattern of an include file in its compiled form: the regular expression that its rules translate it
/// to, matched in one pass. The time for a path grows with its length times the pattern's and no faster.
///
///     *         [^/]*
///     **/       .*/
///     ** (last) .*
///     ?         [^/]
///     [...]     itself; a "]" in the first place is a member, and "[" without an end matches nothing
///
/// Everything else stands for itself, the backslash too. The pattern matches a path as a whole, or, where it
/// is not anchored, all of it behind any of its slashes. Characters are code points.
class WorktreePattern {
  public:
    /// `text` without the marks around it: "!", a slash in front or at the end.
    WorktreePattern(std::string_view text, bool isAnchored);

    [[nodiscard]] bool matches(std::u32string_view path) const;

  private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    struct Token {
        enum class Kind { literal, notSlash, notSlashes, anything, oneOf };
        Kind kind = Kind::literal;
        char32_t literal = 0;
        bool isNegated = false;
        std::vector<Range> ranges{};

        [[nodiscard]] bool repeats() const { return kind == Kind::notSlashes || kind == Kind::anything; }
        [[nodiscard]] bool accepts(char32_t c) const;
    };

    /// Reads the class that begins at `at` and steps behind it; false when it has no end.
    bool readClass(std::u32string_view text, std::size_t& at);

    std::vector<Token> tokens_;
    bool isAnchored_;
    bool canMatch_ = true;
    /// No token accepts a slash, so that only the last part of a path can match.
    bool staysInOnePart_ = true;
};

}  // namespace tarvo
