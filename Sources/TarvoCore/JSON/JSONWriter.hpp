#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

class JSONValue;

struct JSONStyle {
    /// "/" is written "\/".
    bool escapedSlashes = false;
    /// One member a line, two blanks of indent a level, a blank on both sides of the colon.
    bool pretty = false;
};

/// The form of the system's stored files: pretty, with escaped slashes.
inline constexpr JSONStyle storedJSON{.escapedSlashes = true, .pretty = true};

/// Writes JSON text behind what a string already holds. The string has a document once it is whole, and may
/// lag behind within it.
///
/// The caller gives members in the order in which they shall stand: the record tables and `JSONObject` hand
/// them over sorted by the bytes of their names. Text that is not UTF-8 is written with U+FFFD in place of
/// what is ill-formed, so the output always is JSON, but for a number that JSON cannot say: that is written
/// as null and `ok()` turns false.
class JSONWriter {
  public:
    explicit JSONWriter(std::string& out, JSONStyle style = {}) : out_(out), style_(style) {}

    void beginObject() { begin('{'); }
    void key(std::string_view name);
    /// A name that is known to need no escapes, in whichever style.
    void plainKey(std::string_view name);
    void endObject() { end('}'); }
    void beginArray() { begin('['); }
    void endArray() { end(']'); }

    void string(std::string_view text);
    /// The shortest digits that read back as the same double; whole numbers have no fraction.
    void number(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void boolean(bool value);
    void null();
    void value(const JSONValue& value);
    /// A value already written as JSON on one line.
    void raw(std::string_view json);

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] JSONStyle style() const { return style_; }

  private:
    void begin(char bracket);
    void end(char bracket);
    void beforeValue();
    void afterValue();
    void colon();
    void quoted(std::string_view text);
    void quotedWithEscapes(std::string_view text);
    void word(std::string_view text);
    template <class Number>
    void digits(Number value);
    void makeRoom(std::size_t bytes);
    void put(char c);
    void put(std::string_view text);
    void flush();
    void lineBreak();

    /// Longer texts go straight into the output.
    static constexpr std::size_t longestPiece = 128;

    std::string& out_;
    /// What is written within a document is gathered here: far cheaper than many short appends.
    std::array<char, 512> piece_;
    std::size_t used_ = 0;
    JSONStyle style_;
    std::size_t depth_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
    bool ok_ = true;
};

}  // namespace tarvo
