#include "JSON/JSONWriter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "JSON/JSONValue.hpp"
#include "JSON/PlainRun.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

/// Longer texts are put together in the output itself.
constexpr std::size_t shortText = 60;

bool isPlain(std::string_view text, JSONStyle style) {
    const auto* const end = text.data() + text.size();
    return plainRun(text.data(), end) == end &&
           (!style.escapedSlashes || text.find('/') == std::string_view::npos);
}

}  // namespace

/// Appends the number with the comma before it in one go.
template <class Number>
void JSONWriter::digits(Number value) {
    std::array<char, 34> text;
    auto* const start = separator(text.data());
    const auto result = std::to_chars(start, text.data() + text.size(), value);
    out_.append(text.data(), result.ptr);
}

/// Puts at `to` what stands before a value on one line, and gives the place behind it; a line break goes
/// straight into the output.
char* JSONWriter::separator(char* to) {
    if (style_.pretty) {
        beforeValue();
        return to;
    }
    if (!first_ && !afterKey_) *to++ = ',';
    first_ = false;
    afterKey_ = false;
    return to;
}

/// Appends a short plain text with all that is around it in one go; false when it is not one.
bool JSONWriter::appendShort(std::string_view text, std::string_view behind) {
    if (text.size() > shortText || !isPlain(text, style_)) return false;
    std::array<char, shortText + 8> piece;
    auto* end = separator(piece.data());
    *end++ = '"';
    end = std::copy(text.begin(), text.end(), end);
    *end++ = '"';
    end = std::copy(behind.begin(), behind.end(), end);
    out_.append(piece.data(), end);
    return true;
}

void JSONWriter::lineBreak() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
}

void JSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) out_ += ',';
    if (style_.pretty && depth_ > 0) lineBreak();
    first_ = false;
}

void JSONWriter::begin(char bracket) {
    beforeValue();
    out_ += bracket;
    ++depth_;
    first_ = true;
}

void JSONWriter::end(char bracket) {
    --depth_;
    if (style_.pretty && !first_) lineBreak();
    out_ += bracket;
    first_ = false;
}

void JSONWriter::key(std::string_view name) {
    const std::string_view colon = style_.pretty ? " : " : ":";
    if (!appendShort(name, colon)) {
        beforeValue();
        quoted(name);
        out_ += colon;
    }
    afterKey_ = true;
}

void JSONWriter::string(std::string_view text) {
    if (appendShort(text, "")) return;
    beforeValue();
    quoted(text);
}

void JSONWriter::quoted(std::string_view text) {
    out_ += '"';
    std::size_t written = 0;
    std::size_t at = 0;
    const auto flush = [&] { out_.append(text, written, at - written); };
    while (true) {
        if (!style_.escapedSlashes)
            at =
                static_cast<std::size_t>(plainRun(text.data() + at, text.data() + text.size()) - text.data());
        if (at == text.size()) break;
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const auto decoded = firstCodePoint(text.substr(at));
            if (!decoded.isValid) {
                flush();
                appendCodePoint(out_, replacementCharacter);
                written = at + decoded.length;
            }
            at += decoded.length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !style_.escapedSlashes)) {
            ++at;
            continue;
        }
        flush();
        out_ += '\\';
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out_ += static_cast<char>(c);
                break;
            case '\b':
                out_ += 'b';
                break;
            case '\f':
                out_ += 'f';
                break;
            case '\n':
                out_ += 'n';
                break;
            case '\r':
                out_ += 'r';
                break;
            case '\t':
                out_ += 't';
                break;
            default:
                out_ += "u00";
                out_ += "0123456789abcdef"[c >> 4];
                out_ += "0123456789abcdef"[c & 15];
        }
        written = ++at;
    }
    flush();
    out_ += '"';
}

void JSONWriter::number(double value) {
    if (!std::isfinite(value)) {
        ok_ = false;
        null();
        return;
    }
    constexpr double exact = 9007199254740992.0;  // 2^53
    if (std::abs(value) < exact && std::trunc(value) == value && !(value == 0 && std::signbit(value))) {
        integer(static_cast<std::int64_t>(value));
        return;
    }
    digits(value);
}

void JSONWriter::integer(std::int64_t value) {
    digits(value);
}

void JSONWriter::unsignedInteger(std::uint64_t value) {
    digits(value);
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JSONWriter::null() {
    beforeValue();
    out_ += "null";
}

void JSONWriter::value(const JSONValue& value) {
    value.write(*this);
}

void JSONWriter::raw(std::string_view json) {
    beforeValue();
    out_ += json;
}

}  // namespace tarvo
