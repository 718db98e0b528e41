#include "JSON/JSONReader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "JSON/PlainRun.hpp"
#include "Platform/ASCII.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

/// What a backslash and a letter stand for; NUL when it takes more than one letter, or means nothing.
constexpr auto escapeMeanings = [] {
    std::array<char, 256> meanings{};
    constexpr std::string_view letters = "\"\\/bfnrt";
    constexpr std::string_view characters = "\"\\/\b\f\n\r\t";
    for (std::size_t i = 0; i < letters.size(); ++i)
        meanings[static_cast<unsigned char>(letters[i])] = characters[i];
    return meanings;
}();

char meaningOfEscape(char letter) {
    return escapeMeanings[static_cast<unsigned char>(letter)];
}

bool isIntegral(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

std::optional<double> toDouble(std::string_view number) {
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc{}) return value;
    // from_chars tells an overflow and an underflow alike; strtod rounds the one to infinity, the other
    // towards zero.
    value = std::strtod(std::string(number).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

template <class Integer>
std::optional<Integer> toInteger(std::string_view number) {
    Integer value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc{} && result.ptr == number.data() + number.size()) return value;
    if (number == "-0") return Integer{0};
    if (isIntegral(number)) return std::nullopt;
    const auto wide = toDouble(number);
    constexpr double exact = 9007199254740992.0;  // 2^53: every whole number up to here is a double
    if (!wide || std::abs(*wide) > exact || std::trunc(*wide) != *wide) return std::nullopt;
    if (std::is_unsigned_v<Integer> && *wide < 0) return std::nullopt;
    return static_cast<Integer>(*wide);
}

}  // namespace

std::string_view describe(JSONFault fault) {
    switch (fault) {
        case JSONFault::none:
            return "nothing is wrong";
        case JSONFault::unexpectedEnd:
            return "the text ends too early";
        case JSONFault::unexpectedCharacter:
            return "unexpected character";
        case JSONFault::badEscape:
            return "unknown escape in a string";
        case JSONFault::loneSurrogate:
            return "half of a surrogate pair in a string";
        case JSONFault::badUTF8:
            return "bytes that are not UTF-8 in a string";
        case JSONFault::controlCharacter:
            return "control character in a string";
        case JSONFault::badNumber:
            return "malformed number";
        case JSONFault::numberOutOfRange:
            return "number out of range";
        case JSONFault::tooDeep:
            return "nested too deeply";
        case JSONFault::tooLarge:
            return "text too large";
        case JSONFault::trailingCharacters:
            return "something follows the value";
        case JSONFault::duplicateKey:
            return "member name given twice";
        case JSONFault::wrongKind:
            return "value of another kind than expected";
    }
    return "";
}

std::string_view describe(JSONKind kind) {
    switch (kind) {
        case JSONKind::none:
            return "nothing";
        case JSONKind::object:
            return "an object";
        case JSONKind::array:
            return "an array";
        case JSONKind::string:
            return "a string";
        case JSONKind::number:
            return "a number";
        case JSONKind::boolean:
            return "a boolean";
        case JSONKind::null:
            return "null";
    }
    return "";
}

JSONReader::JSONReader(std::string_view text, JSONLimits limits)
    : start_(text.data()), at_(start_), end_(start_ + text.size()), limits_(limits) {
    if (text.size() > limits_.maxBytes) fault_ = JSONFault::tooLarge;
}

std::string JSONReader::message() const {
    return std::string(describe(fault_)) + " at byte " + std::to_string(offset());
}

void JSONReader::fail(JSONFault fault) {
    if (fault_ == JSONFault::none) fault_ = fault;
}

bool JSONReader::expect(JSONKind wanted) {
    const auto found = kind();
    if (found == wanted && !failed()) return true;
    if (at_ == end_) fail(JSONFault::unexpectedEnd);
    fail(found == JSONKind::none ? JSONFault::unexpectedCharacter : JSONFault::wrongKind);
    return false;
}

bool JSONReader::begin(JSONKind container) {
    return expect(container) && enter();
}

/// Passes the opening bracket that comes next.
bool JSONReader::enter() {
    if (depth_ == limits_.maxDepth) {
        fail(JSONFault::tooDeep);
        return false;
    }
    ++at_;
    ++depth_;
    atFirst_ = true;
    return true;
}

/// Passes the comma or the closing bracket that must come next inside a container.
bool JSONReader::separate(char closing, bool& ended) {
    if (failed()) return false;
    skipWhiteSpace();
    if (at_ == end_) {
        fail(JSONFault::unexpectedEnd);
        return false;
    }
    if (*at_ == closing) {
        ++at_;
        --depth_;
        atFirst_ = false;
        ended = true;
        return true;
    }
    if (!atFirst_) {
        if (*at_ != ',') {
            fail(JSONFault::unexpectedCharacter);
            return false;
        }
        ++at_;
        skipWhiteSpace();
    }
    atFirst_ = false;
    return true;
}

bool JSONReader::beginObject() {
    return begin(JSONKind::object);
}

bool JSONReader::pass(char mark) {
    if (at_ < end_ && *at_ == mark) {
        ++at_;
        return true;
    }
    fail(at_ == end_ ? JSONFault::unexpectedEnd : JSONFault::unexpectedCharacter);
    return false;
}

/// Passes what comes before the next member's name and the name's first quote; false at the end.
bool JSONReader::quoteOfKey() {
    bool ended = false;
    return separate('}', ended) && !ended && pass('"');
}

std::optional<std::string_view> JSONReader::keyAfterQuote() {
    const auto key = stringAfterQuote();
    if (!key) return std::nullopt;
    skipWhiteSpace();
    if (!pass(':')) return std::nullopt;
    return key;
}

std::optional<std::string_view> JSONReader::nextKey() {
    if (!quoteOfKey()) return std::nullopt;
    return keyAfterQuote();
}

std::optional<std::string_view> JSONReader::nextKey(std::string_view guess) {
    if (!quoteOfKey()) return std::nullopt;
    const auto length = guess.size();
    const bool isAsGuessed = static_cast<std::size_t>(end_ - at_) > length + 1 && at_[length] == '"' &&
                             at_[length + 1] == ':' && std::string_view(at_, length) == guess;
    if (!isAsGuessed) return keyAfterQuote();
    at_ += length + 2;
    return guess;
}

bool JSONReader::beginArray() {
    return begin(JSONKind::array);
}

bool JSONReader::nextElement() {
    bool ended = false;
    if (!separate(']', ended) || ended) return false;
    // After a comma a closing bracket is no element.
    if (at_ < end_ && *at_ == ']') fail(JSONFault::unexpectedCharacter);
    return !failed();
}

std::optional<std::string_view> JSONReader::string() {
    if (!expect(JSONKind::string)) return std::nullopt;
    ++at_;
    return stringAfterQuote();
}

std::optional<std::string_view> JSONReader::stringAfterQuote() {
    const char* const from = at_;
    while (true) {
        at_ = plainRun(at_, end_);
        if (at_ == end_) {
            fail(JSONFault::unexpectedEnd);
            return std::nullopt;
        }
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            const std::string_view view(from, static_cast<std::size_t>(at_ - from));
            ++at_;
            return view;
        }
        if (c == '\\') return escapedString(from);
        if (c < 0x20) {
            fail(JSONFault::controlCharacter);
            return std::nullopt;
        }
        const char* next = wellFormedSequence(at_);
        if (next == nullptr) {
            fail(JSONFault::badUTF8);
            return std::nullopt;
        }
        at_ = next;
    }
}

std::optional<std::string_view> JSONReader::escapedString(const char* from) {
    scratch_.assign(from, at_);
    while (at_ < end_) {
        const char* const run = at_;
        at_ = plainRun(at_, end_);
        scratch_.append(run, at_);
        if (at_ == end_) break;
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            ++at_;
            return std::string_view(scratch_);
        }
        if (c == '\\') {
            if (!escape()) return std::nullopt;
        } else if (c < 0x20) {
            fail(JSONFault::controlCharacter);
            return std::nullopt;
        } else if (const char* next = wellFormedSequence(at_)) {
            scratch_.append(at_, next);
            at_ = next;
        } else {
            fail(JSONFault::badUTF8);
            return std::nullopt;
        }
    }
    fail(JSONFault::unexpectedEnd);
    return std::nullopt;
}

bool JSONReader::escape() {
    if (end_ - at_ < 2) {
        at_ = end_;
        fail(JSONFault::unexpectedEnd);
        return false;
    }
    if (const char meaning = meaningOfEscape(at_[1]); meaning != '\0') {
        scratch_ += meaning;
        at_ += 2;
        return true;
    }
    if (at_[1] != 'u') {
        fail(JSONFault::badEscape);
        return false;
    }
    auto point = hexQuad();
    if (!point) return false;
    if (*point >= 0xDC00 && *point <= 0xDFFF) {
        fail(JSONFault::loneSurrogate);
        return false;
    }
    if (*point >= 0xD800 && *point <= 0xDBFF) {
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
            fail(JSONFault::loneSurrogate);
            return false;
        }
        const auto low = hexQuad();
        if (!low) return false;
        if (*low < 0xDC00 || *low > 0xDFFF) {
            fail(JSONFault::loneSurrogate);
            return false;
        }
        point = 0x10000 + ((*point - 0xD800) << 10) + (*low - 0xDC00);
    }
    appendCodePoint(scratch_, *point);
    return true;
}

/// Reads the six characters of a \uXXXX escape.
std::optional<std::uint32_t> JSONReader::hexQuad() {
    std::uint32_t value = 0;
    if (end_ - at_ < 6) {
        fail(JSONFault::badEscape);
        return std::nullopt;
    }
    const auto result = std::from_chars(at_ + 2, at_ + 6, value, 16);
    if (result.ec != std::errc{} || result.ptr != at_ + 6) {
        fail(JSONFault::badEscape);
        return std::nullopt;
    }
    at_ += 6;
    return value;
}

/// Where the code point that starts here ends; a null pointer when its bytes are no UTF-8.
const char* JSONReader::wellFormedSequence(const char* lead) const {
    const auto decoded = firstCodePoint({lead, static_cast<std::size_t>(end_ - lead)});
    return decoded.isValid ? lead + decoded.length : nullptr;
}

std::optional<std::string_view> JSONReader::numberText() {
    if (!expect(JSONKind::number)) return std::nullopt;
    const char* const from = at_;
    if (!skipNumber()) return std::nullopt;
    return std::string_view(from, static_cast<std::size_t>(at_ - from));
}

bool JSONReader::skipNumber() {
    const auto digits = [&] {
        const char* const first = at_;
        while (at_ < end_ && isDigit(*at_)) ++at_;
        return at_ > first;
    };
    if (*at_ == '-') ++at_;
    bool wellFormed = true;
    if (at_ < end_ && *at_ == '0') {
        ++at_;
    } else {
        wellFormed = digits();
    }
    if (wellFormed && at_ < end_ && *at_ == '.') {
        ++at_;
        wellFormed = digits();
    }
    if (wellFormed && at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
        ++at_;
        if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
        wellFormed = digits();
    }
    if (!wellFormed || (at_ < end_ && isDigit(*at_))) {
        fail(at_ == end_ ? JSONFault::unexpectedEnd : JSONFault::badNumber);
        return false;
    }
    return true;
}

/// The next number where it takes no rounding to tell: so few digits that all of them are exact, over a power
/// of ten that is (after W. Clinger, "How to read floating point numbers accurately", 1990). Otherwise
/// nothing, and the reader stands where it stood.
std::optional<double> JSONReader::shortNumber() {
    constexpr std::size_t maxDigits = 15;
    constexpr std::array<double, maxDigits + 1> powers{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* at = at_;
    const bool isNegative = *at == '-';
    if (isNegative) ++at;
    std::int64_t digits = 0;
    std::size_t count = 0;
    const auto take = [&] {
        const auto before = count;
        for (; at < end_ && isDigit(*at) && count <= maxDigits; ++at, ++count) {
            digits = digits * 10 + (*at - '0');
        }
        return count - before;
    };
    const char* const first = at;
    if (take() == 0 || (count > 1 && *first == '0')) return std::nullopt;
    std::size_t fraction = 0;
    if (at < end_ && *at == '.') {
        ++at;
        fraction = take();
        if (fraction == 0) return std::nullopt;
    }
    if (count > maxDigits) return std::nullopt;
    if (at < end_ && (*at == 'e' || *at == 'E' || *at == '.')) return std::nullopt;
    at_ = at;
    const auto value = static_cast<double>(digits) / powers[fraction];
    return isNegative ? -value : value;
}

std::optional<double> JSONReader::number() {
    if (!expect(JSONKind::number)) return std::nullopt;
    if (const auto value = shortNumber()) return value;
    const auto text = numberText();
    if (!text) return std::nullopt;
    const auto value = toDouble(*text);
    if (!value) fail(JSONFault::numberOutOfRange);
    return value;
}

std::optional<std::int64_t> JSONReader::integer() {
    const auto text = numberText();
    if (!text) return std::nullopt;
    const auto value = toInteger<std::int64_t>(*text);
    if (!value) fail(JSONFault::numberOutOfRange);
    return value;
}

std::optional<std::uint64_t> JSONReader::unsignedInteger() {
    const auto text = numberText();
    if (!text) return std::nullopt;
    const auto value = toInteger<std::uint64_t>(*text);
    if (!value) fail(JSONFault::numberOutOfRange);
    return value;
}

bool JSONReader::literal(std::string_view word) {
    const auto available = static_cast<std::size_t>(end_ - at_);
    if (available < word.size() || std::string_view(at_, word.size()) != word) {
        fail(available < word.size() ? JSONFault::unexpectedEnd : JSONFault::unexpectedCharacter);
        return false;
    }
    at_ += word.size();
    return true;
}

std::optional<bool> JSONReader::boolean() {
    if (!expect(JSONKind::boolean)) return std::nullopt;
    const bool value = *at_ == 't';
    if (!literal(value ? "true" : "false")) return std::nullopt;
    return value;
}

bool JSONReader::null() {
    if (!expect(JSONKind::null)) return false;
    return literal("null");
}

bool JSONReader::skip() {
    switch (kind()) {
        case JSONKind::object:
            return skipObject();
        case JSONKind::array:
            if (!enter()) return false;
            while (nextElement()) {
                if (!skip()) return false;
            }
            return !failed();
        case JSONKind::string:
            ++at_;
            return skipStringAfterQuote();
        case JSONKind::number:
            return skipNumber();
        case JSONKind::boolean:
            return literal(*at_ == 't' ? "true" : "false");
        case JSONKind::null:
            return literal("null");
        case JSONKind::none:
            break;
    }
    fail(at_ == end_ ? JSONFault::unexpectedEnd : JSONFault::unexpectedCharacter);
    return false;
}

bool JSONReader::skipObject() {
    if (!enter()) return false;
    for (bool ended = false; separate('}', ended);) {
        if (ended) return true;
        if (!pass('"') || !skipStringAfterQuote()) return false;
        skipWhiteSpace();
        if (!pass(':') || !skip()) return false;
    }
    return false;
}

/// Checks a string as `string` does, without putting together what its escapes stand for.
bool JSONReader::skipStringAfterQuote() {
    while (true) {
        at_ = plainRun(at_, end_);
        if (at_ == end_) {
            fail(JSONFault::unexpectedEnd);
            return false;
        }
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') {
            ++at_;
            return true;
        }
        if (c == '\\') {
            if (end_ - at_ >= 2 && meaningOfEscape(at_[1]) != '\0') {
                at_ += 2;
                continue;
            }
            scratch_.clear();
            if (!escape()) return false;
        } else if (c < 0x20) {
            fail(JSONFault::controlCharacter);
            return false;
        } else if (const char* next = wellFormedSequence(at_)) {
            at_ = next;
        } else {
            fail(JSONFault::badUTF8);
            return false;
        }
    }
}

std::optional<std::string_view> JSONReader::raw() {
    skipWhiteSpace();
    const char* const from = at_;
    if (!skip()) return std::nullopt;
    return std::string_view(from, static_cast<std::size_t>(at_ - from));
}

bool JSONReader::finish() {
    if (failed()) return false;
    skipWhiteSpace();
    if (at_ != end_) fail(JSONFault::trailingCharacters);
    return !failed();
}

}  // namespace tarvo
