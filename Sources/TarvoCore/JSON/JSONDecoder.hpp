#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "JSON/JSONReader.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {

/// Why a text or value is not the record that was asked for, and where.
struct JSONDecodeError {
    /// Keys and positions from the root, "payload.elements[3].id"; empty for the root itself.
    std::string path;
    std::string reason;

    [[nodiscard]] std::string message() const { return path.empty() ? reason : path + ": " + reason; }
    bool operator==(const JSONDecodeError&) const = default;
};

/// Walks a `JSONValue` with the operations of `JSONReader`, so that one record table serves both.
class JSONValueReader {
  public:
    explicit JSONValueReader(const JSONValue& root) : next_(&root) {}

    [[nodiscard]] JSONKind kind() const { return next_ != nullptr ? next_->kind() : JSONKind::none; }
    bool beginObject();
    std::optional<std::string_view> nextKey();
    std::optional<std::string_view> nextKey(std::string_view) { return nextKey(); }
    bool beginArray();
    bool nextElement();
    std::optional<std::string_view> string();
    std::optional<double> number();
    std::optional<std::int64_t> integer();
    std::optional<std::uint64_t> unsignedInteger();
    std::optional<bool> boolean();
    bool null();
    bool skip();
    [[nodiscard]] bool failed() const { return fault_ != JSONFault::none; }
    [[nodiscard]] std::string message() const { return std::string(describe(fault_)); }
    [[nodiscard]] std::optional<JSONValue> value();

  private:
    struct Frame {
        const JSONValue* container;
        std::size_t position;
    };
    template <class T>
    std::optional<T> take(std::optional<T> value);
    std::nullopt_t fail(JSONFault fault);

    const JSONValue* next_;
    std::vector<Frame> frames_;
    JSONFault fault_ = JSONFault::none;
};

inline std::optional<JSONValue> takeValue(JSONReader& reader) {
    return JSONValue::read(reader);
}
inline std::optional<JSONValue> takeValue(JSONValueReader& reader) {
    return reader.value();
}

/// A source being read into records, with the place and the reason of the first failure.
///
/// Every operation gives false after a failure. The path is put together while the failure travels back to
/// the root, so what succeeds pays nothing for it.
template <class Source>
class JSONDecoder {
  public:
    explicit JSONDecoder(Source& source) : in(source) {}

    Source& in;

    bool fail(std::string reason) {
        if (reason_.empty()) reason_ = std::move(reason);
        return false;
    }
    /// What the source itself found wrong.
    bool failInSource() { return fail(in.message()); }
    bool expect(JSONKind wanted) {
        const auto found = in.kind();
        if (found == wanted) return true;
        if (in.failed()) return failInSource();
        if (found == JSONKind::none) {
            in.skip();
            return failInSource();
        }
        return fail("expected " + std::string(describe(wanted)) + ", found " + std::string(describe(found)));
    }
    bool inMember(std::string_view key) {
        path_.insert(0, path_.empty() || path_.front() == '[' ? std::string(key) : std::string(key) + ".");
        return false;
    }
    bool inElement(std::size_t index) {
        const auto step = "[" + std::to_string(index) + "]";
        path_.insert(0, path_.empty() || path_.front() == '[' ? step : step + ".");
        return false;
    }
    [[nodiscard]] JSONDecodeError error() && { return {std::move(path_), std::move(reason_)}; }

  private:
    std::string path_;
    std::string reason_;
};

}  // namespace tarvo
