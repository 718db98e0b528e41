#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "JSON/JSONReader.hpp"
#include "JSON/JSONWriter.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

class JSONObject;
class JSONValue;
using JSONArray = std::vector<JSONValue>;

/// A free-form JSON value: exactly six cases, one kind of number (a double). Immutable; copies share what
/// they hold.
class JSONValue {
  public:
    /// null
    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : case_(value) {}
    JSONValue(double value) : case_(value) {}
    template <class Number>
    requires(std::integral<Number> && !std::same_as<Number, bool>) JSONValue(Number value)
        : case_(static_cast<double>(value)) {}
    JSONValue(std::string text) : case_(std::make_shared<const std::string>(std::move(text))) {}
    JSONValue(std::string_view text) : JSONValue(std::string(text)) {}
    JSONValue(const char* text) : JSONValue(std::string(text)) {}
    JSONValue(JSONArray elements);
    JSONValue(JSONObject members);

    /// One JSON document, or nothing when the text is not exactly that.
    static std::optional<JSONValue> parse(std::string_view text);
    /// The next value of a text being read.
    static std::optional<JSONValue> read(JSONReader& reader);

    /// Text, an identifier (as its canonical text) or a number; an absent one is null.
    template <class T>
    static JSONValue optional(const std::optional<T>& value) {
        if constexpr (std::same_as<T, UUID>) {
            return value ? JSONValue(value->text()) : JSONValue();
        } else {
            return value ? JSONValue(*value) : JSONValue();
        }
    }

    /// JSON text with sorted keys and escaped slashes; "null" when a number in it is not finite.
    [[nodiscard]] std::string serialized(bool prettyPrinted = false) const;
    void write(JSONWriter& writer) const;

    [[nodiscard]] JSONKind kind() const;
    [[nodiscard]] bool isNull() const { return kind() == JSONKind::null; }
    [[nodiscard]] const JSONObject* objectValue() const;
    [[nodiscard]] const JSONArray* arrayValue() const;
    [[nodiscard]] const std::string* stringValue() const;
    [[nodiscard]] std::optional<bool> boolValue() const;
    [[nodiscard]] std::optional<double> doubleValue() const;
    /// A number cut towards zero. Asking it of a number beyond 64 bits is a programming fault and ends the
    /// program.
    [[nodiscard]] std::optional<std::int64_t> intValue() const;
    /// A number that is whole and fits 64 bits.
    [[nodiscard]] std::optional<std::int64_t> asInt() const;

    /// The member of that name; a null pointer when there is none, as for everything but an object.
    [[nodiscard]] const JSONValue* operator[](std::string_view key) const;

    bool operator==(const JSONValue& other) const;

  private:
    using ObjectRef = std::shared_ptr<const JSONObject>;
    using ArrayRef = std::shared_ptr<const JSONArray>;
    using StringRef = std::shared_ptr<const std::string>;
    std::variant<std::monostate, bool, double, StringRef, ArrayRef, ObjectRef> case_;
};

/// A map of text to values that stands in the order of its keys' bytes.
class JSONObject {
  public:
    using Member = std::pair<std::string, JSONValue>;

    JSONObject() = default;
    JSONObject(std::initializer_list<Member> members);

    /// Nothing when a name stands twice.
    static std::optional<JSONObject> fromUnsorted(std::vector<Member> members);

    void set(std::string_view key, JSONValue value);
    bool erase(std::string_view key);
    [[nodiscard]] const JSONValue* find(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    [[nodiscard]] auto begin() const { return members_.begin(); }
    [[nodiscard]] auto end() const { return members_.end(); }
    [[nodiscard]] std::size_t size() const { return members_.size(); }
    [[nodiscard]] bool empty() const { return members_.empty(); }

    bool operator==(const JSONObject&) const = default;

  private:
    std::vector<Member> members_;
};

}  // namespace tarvo
