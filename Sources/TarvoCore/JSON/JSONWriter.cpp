#include "JSON/JSONWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "JSON/JSONValue.hpp"
#include "JSON/PlainRun.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

/// More than any number, its comma and a line's bracket take.
constexpr std::size_t roomForNumber = 40;

}  // namespace

void JSONWriter::flush() {
    out_.append(piece_.data(), used_);
    used_ = 0;
}

/// Makes sure that so many bytes fit behind what is gathered.
inline void JSONWriter::makeRoom(std::size_t bytes) {
    if (piece_.size() - used_ < bytes) flush();
}

inline void JSONWriter::put(char c) {
    piece_[used_++] = c;
}

inline void JSONWriter::put(std::string_view text) {
    std::memcpy(piece_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

/// A whole document is in the output at once; only within one it is gathered.
inline void JSONWriter::afterValue() {
    if (depth_ == 0) flush();
}

void JSONWriter::lineBreak() {
    flush();
    out_ += '\n';
    out_.append(2 * depth_, ' ');
}

inline void JSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) {
        makeRoom(roomForNumber);
        put(',');
    }
    if (style_.pretty && depth_ > 0) lineBreak();
    first_ = false;
}

void JSONWriter::begin(char bracket) {
    beforeValue();
    makeRoom(1);
    put(bracket);
    ++depth_;
    first_ = true;
}

void JSONWriter::end(char bracket) {
    --depth_;
    if (style_.pretty && !first_) lineBreak();
    makeRoom(1);
    put(bracket);
    first_ = false;
    afterValue();
}

void JSONWriter::key(std::string_view name) {
    beforeValue();
    quoted(name);
    colon();
}

void JSONWriter::plainKey(std::string_view name) {
    if (style_.pretty || name.size() > longestPiece) return key(name);
    makeRoom(name.size() + 4);
    if (!first_) put(',');
    put('"');
    put(name);
    put('"');
    put(':');
    first_ = false;
    afterKey_ = true;
}

inline void JSONWriter::colon() {
    makeRoom(3);
    put(style_.pretty ? std::string_view(" : ") : std::string_view(":"));
    afterKey_ = true;
}

void JSONWriter::string(std::string_view text) {
    beforeValue();
    quoted(text);
    afterValue();
}

/// Most texts are short and stand for themselves.
inline void JSONWriter::quoted(std::string_view text) {
    const auto* const end = text.data() + text.size();
    if (text.size() > longestPiece || plainRun(text.data(), end) != end ||
        (style_.escapedSlashes && text.find('/') != std::string_view::npos))
        return quotedWithEscapes(text);
    makeRoom(text.size() + 2);
    put('"');
    put(text);
    put('"');
}

void JSONWriter::quotedWithEscapes(std::string_view text) {
    flush();
    out_ += '"';
    std::size_t written = 0;
    std::size_t at = 0;
    const auto copy = [&] { out_.append(text, written, at - written); };
    while (true) {
        if (!style_.escapedSlashes)
            at =
                static_cast<std::size_t>(plainRun(text.data() + at, text.data() + text.size()) - text.data());
        if (at == text.size()) break;
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const auto decoded = firstCodePoint(text.substr(at));
            if (!decoded.isValid) {
                copy();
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
        copy();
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
    copy();
    out_ += '"';
}

template <class Number>
void JSONWriter::digits(Number value) {
    beforeValue();
    makeRoom(roomForNumber);
    const auto result = std::to_chars(piece_.data() + used_, piece_.data() + piece_.size(), value);
    used_ = static_cast<std::size_t>(result.ptr - piece_.data());
    afterValue();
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
    word(value ? "true" : "false");
}

void JSONWriter::null() {
    word("null");
}

void JSONWriter::word(std::string_view text) {
    beforeValue();
    makeRoom(text.size());
    put(text);
    afterValue();
}

void JSONWriter::value(const JSONValue& value) {
    value.write(*this);
}

void JSONWriter::raw(std::string_view json) {
    beforeValue();
    flush();
    out_ += json;
}

}  // namespace tarvo
