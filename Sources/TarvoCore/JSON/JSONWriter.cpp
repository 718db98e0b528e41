#include "JSON/JSONWriter.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "JSON/JSONValue.hpp"
#include "JSON/PlainRun.hpp"

namespace tarvo {
namespace {

/// How many bytes of the text's start form one well-formed UTF-8 sequence; 0 when the first byte starts none.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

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
            const auto length = sequenceLength(text.substr(at));
            if (length > 0) {
                at += length;
                continue;
            }
            flush();
            out_ += "\xEF\xBF\xBD";
        } else if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !style_.escapedSlashes)) {
            ++at;
            continue;
        } else {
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
