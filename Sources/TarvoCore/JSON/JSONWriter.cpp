#include "JSON/JSONWriter.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "JSON/JSONValue.hpp"
#include "JSON/PlainRun.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

template <class Number>
void appendNumber(std::string& out, Number value) {
    std::array<char, 32> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

}  // namespace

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
    beforeValue();
    quoted(name);
    out_ += style_.pretty ? " : " : ":";
    afterKey_ = true;
}

void JSONWriter::string(std::string_view text) {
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
    beforeValue();
    appendNumber(out_, value);
}

void JSONWriter::integer(std::int64_t value) {
    beforeValue();
    appendNumber(out_, value);
}

void JSONWriter::unsignedInteger(std::uint64_t value) {
    beforeValue();
    appendNumber(out_, value);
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
