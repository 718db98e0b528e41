#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// Bounds for a text that somebody else wrote.
struct JSONLimits {
    std::size_t maxDepth = 512;
    std::size_t maxBytes = std::size_t{1} << 30;
};

enum class JSONFault {
    none,
    unexpectedEnd,
    unexpectedCharacter,
    badEscape,
    loneSurrogate,
    badUTF8,
    controlCharacter,
    badNumber,
    numberOutOfRange,
    tooDeep,
    tooLarge,
    trailingCharacters,
    duplicateKey,
    wrongKind,
};

/// What is wrong, as a phrase that fits after "the text is not usable JSON: ".
std::string_view describe(JSONFault fault);

enum class JSONKind { none, object, array, string, number, boolean, null };

/// The kind as a noun with its article, as failures name it.
std::string_view describe(JSONKind kind);

/// A strict pull parser for JSON (RFC 8259) over a text held by the caller.
///
/// The caller asks for what it expects, in the order of the text. Every operation yields nothing (or false)
/// once something is wrong, and from then on; `fault()` and `offset()` tell what and where. UTF-8 is checked,
/// depth and size are bounded, and nothing is accepted that the grammar does not have. Views into the text or
/// into the reader's scratch space stay good until the next operation.
class JSONReader {
  public:
    explicit JSONReader(std::string_view text, JSONLimits limits = {});

    /// The kind of the value that comes next; `none` at the end, at a closing bracket and after a fault.
    JSONKind kind() {
        if (failed()) return JSONKind::none;
        skipWhiteSpace();
        return at_ == end_ ? JSONKind::none : kindsByFirst[static_cast<unsigned char>(*at_)];
    }

    bool beginObject();
    /// The next member's name, or nothing at the end of the object, whose bracket is then passed.
    std::optional<std::string_view> nextKey();
    /// The same where the caller can guess the name, which is then found faster; a name that is as guessed
    /// comes back as that very view. A guess holds nothing that JSON escapes.
    std::optional<std::string_view> nextKey(std::string_view guess);
    bool beginArray();
    /// True before each element, false at the end of the array, whose bracket is then passed.
    bool nextElement();

    std::optional<std::string_view> string();
    std::optional<double> number();
    /// A number without a fraction that fits; 1.0 and 1e3 count as long as a double holds them exactly.
    std::optional<std::int64_t> integer();
    std::optional<std::uint64_t> unsignedInteger();
    std::optional<bool> boolean();
    bool null();

    /// Passes over the next value, checking it all the same.
    bool skip();
    /// Passes over the next value and gives its text as it stands.
    std::optional<std::string_view> raw();
    /// The next number's text as it stands.
    std::optional<std::string_view> numberText();

    /// True when nothing but white space is left.
    bool finish();

    /// The whole of what is being read.
    [[nodiscard]] std::string_view text() const { return {start_, end_}; }
    [[nodiscard]] bool failed() const { return fault_ != JSONFault::none; }
    [[nodiscard]] JSONFault fault() const { return fault_; }
    /// Bytes from the start of the text to where the reader stands, or to what is wrong.
    [[nodiscard]] std::size_t offset() const { return static_cast<std::size_t>(at_ - start_); }
    /// "duplicate member name at byte 12"
    [[nodiscard]] std::string message() const;

    /// Records a fault found by the caller at the present place.
    void fail(JSONFault fault);

  private:
    /// What a value is by its first character.
    static constexpr auto kindsByFirst = [] {
        std::array<JSONKind, 256> kinds{};
        kinds['{'] = JSONKind::object;
        kinds['['] = JSONKind::array;
        kinds['"'] = JSONKind::string;
        kinds['t'] = kinds['f'] = JSONKind::boolean;
        kinds['n'] = JSONKind::null;
        kinds['-'] = JSONKind::number;
        for (unsigned char digit = '0'; digit <= '9'; ++digit) kinds[digit] = JSONKind::number;
        return kinds;
    }();

    void skipWhiteSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool expect(JSONKind wanted);
    bool begin(JSONKind container);
    bool enter();
    bool pass(char mark);
    bool separate(char closing, bool& ended);
    bool quoteOfKey();
    std::optional<std::string_view> keyAfterQuote();
    std::optional<double> shortNumber();
    bool literal(std::string_view word);
    std::optional<std::string_view> stringAfterQuote();
    std::optional<std::string_view> escapedString(const char* from);
    bool skipObject();
    bool skipStringAfterQuote();
    bool skipNumber();
    bool escape();
    std::optional<std::uint32_t> hexQuad();
    const char* wellFormedSequence(const char* lead) const;

    const char* start_;
    const char* at_;
    const char* end_;
    JSONLimits limits_;
    std::size_t depth_ = 0;
    bool atFirst_ = false;
    JSONFault fault_ = JSONFault::none;
    std::string scratch_;
};

}  // namespace tarvo
