#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "JSON/JSONReader.hpp"

namespace tarvo {

/// The JSON text with the members of every object in the order of their names' bytes and no white space
/// between tokens; nothing when the text is not one JSON document. Numbers, strings and names stand as they
/// were written, digits and escapes alike: what passes through loses nothing. A name given twice in one
/// object is a fault.
std::optional<std::string> sortedJSON(std::string_view text, JSONLimits limits = {});
/// The same of the next value of a text being read.
std::optional<std::string> sortedJSON(JSONReader& reader);

/// A JSON object opened one level deep: its values stay text, to be read, replaced or passed on.
class JSONMembers {
  public:
    JSONMembers() = default;

    /// Nothing when the text is not an object, is malformed anywhere, or gives a name twice.
    static std::optional<JSONMembers> parse(std::string_view text, JSONLimits limits = {});

    /// The member's text in its sorted form, or nothing.
    [[nodiscard]] const std::string* find(std::string_view key) const;
    void set(std::string_view key, std::string json);
    template <class Predicate>
    void eraseKeysIf(Predicate drop) {
        std::erase_if(members_, [&](const auto& member) { return drop(std::string_view(member.first)); });
    }
    [[nodiscard]] bool empty() const { return members_.empty(); }

    /// The object's text, sorted at every level.
    [[nodiscard]] std::string text() const;

  private:
    std::vector<std::pair<std::string, std::string>> members_;
};

/// The text of a member of an object, as it stands there; nothing when there is none, or no object. For JSON
/// that was checked before: the object is read no further than to the member.
std::optional<std::string_view> jsonMember(std::string_view json, std::string_view name);

/// The text that a JSON string literal stands for; nothing when the JSON is not a string.
std::optional<std::string> jsonStringText(std::string_view json);
/// The JSON string literal of a text.
std::string jsonStringLiteral(std::string_view text);

}  // namespace tarvo
