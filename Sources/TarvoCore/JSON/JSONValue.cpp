#include "JSON/JSONValue.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/Result.hpp"

namespace tarvo {
namespace {

constexpr double twoTo63 = 9223372036854775808.0;

bool fits64Bits(double value) {
    return value >= -twoTo63 && value < twoTo63;
}

bool byKey(const JSONObject::Member& a, const JSONObject::Member& b) {
    return a.first < b.first;
}

}  // namespace

JSONValue::JSONValue(JSONArray elements) : case_(std::make_shared<const JSONArray>(std::move(elements))) {}
JSONValue::JSONValue(JSONObject members) : case_(std::make_shared<const JSONObject>(std::move(members))) {}

std::optional<JSONValue> JSONValue::parse(std::string_view text) {
    JSONReader reader(text);
    auto value = read(reader);
    if (!value || !reader.finish()) return std::nullopt;
    return value;
}

std::optional<JSONValue> JSONValue::read(JSONReader& reader) {
    switch (reader.kind()) {
        case JSONKind::null:
            if (!reader.null()) return std::nullopt;
            return JSONValue();
        case JSONKind::boolean:
            if (const auto value = reader.boolean()) return JSONValue(*value);
            return std::nullopt;
        case JSONKind::number:
            if (const auto value = reader.number()) return JSONValue(*value);
            return std::nullopt;
        case JSONKind::string:
            if (const auto value = reader.string()) return JSONValue(*value);
            return std::nullopt;
        case JSONKind::array: {
            JSONArray elements;
            reader.beginArray();
            while (reader.nextElement()) {
                auto element = read(reader);
                if (!element) return std::nullopt;
                elements.push_back(*std::move(element));
            }
            if (reader.failed()) return std::nullopt;
            return JSONValue(std::move(elements));
        }
        case JSONKind::object: {
            std::vector<JSONObject::Member> members;
            reader.beginObject();
            while (const auto key = reader.nextKey()) {
                std::string name(*key);
                auto value = read(reader);
                if (!value) return std::nullopt;
                members.emplace_back(std::move(name), *std::move(value));
            }
            if (reader.failed()) return std::nullopt;
            auto object = JSONObject::fromUnsorted(std::move(members));
            if (!object) {
                reader.fail(JSONFault::duplicateKey);
                return std::nullopt;
            }
            return JSONValue(*std::move(object));
        }
        case JSONKind::none:
            reader.skip();
            return std::nullopt;
    }
    return std::nullopt;
}

std::string JSONValue::serialized(bool prettyPrinted) const {
    std::string text;
    JSONWriter writer(text, {.escapedSlashes = true, .pretty = prettyPrinted});
    write(writer);
    return writer.ok() ? text : "null";
}

void JSONValue::write(JSONWriter& writer) const {
    std::visit(overloaded{
                   [&](std::monostate) { writer.null(); },
                   [&](bool value) { writer.boolean(value); },
                   [&](double value) { writer.number(value); },
                   [&](const StringRef& text) { writer.string(*text); },
                   [&](const ArrayRef& elements) {
                       writer.beginArray();
                       for (const auto& element : *elements) element.write(writer);
                       writer.endArray();
                   },
                   [&](const ObjectRef& members) {
                       writer.beginObject();
                       for (const auto& [key, value] : *members) {
                           writer.key(key);
                           value.write(writer);
                       }
                       writer.endObject();
                   },
               },
               case_);
}

JSONKind JSONValue::kind() const {
    constexpr JSONKind kinds[] = {JSONKind::null,   JSONKind::boolean, JSONKind::number,
                                  JSONKind::string, JSONKind::array,   JSONKind::object};
    return kinds[case_.index()];
}

const JSONObject* JSONValue::objectValue() const {
    const auto* ref = std::get_if<ObjectRef>(&case_);
    return ref != nullptr ? ref->get() : nullptr;
}

const JSONArray* JSONValue::arrayValue() const {
    const auto* ref = std::get_if<ArrayRef>(&case_);
    return ref != nullptr ? ref->get() : nullptr;
}

const std::string* JSONValue::stringValue() const {
    const auto* ref = std::get_if<StringRef>(&case_);
    return ref != nullptr ? ref->get() : nullptr;
}

std::optional<bool> JSONValue::boolValue() const {
    const auto* value = std::get_if<bool>(&case_);
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const {
    const auto* value = std::get_if<double>(&case_);
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const {
    const auto value = doubleValue();
    if (!value) return std::nullopt;
    if (!fits64Bits(*value)) std::abort();
    return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> JSONValue::asInt() const {
    const auto value = doubleValue();
    if (!value || !fits64Bits(*value) || std::trunc(*value) != *value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

const JSONValue* JSONValue::operator[](std::string_view key) const {
    const auto* object = objectValue();
    return object != nullptr ? object->find(key) : nullptr;
}

bool JSONValue::operator==(const JSONValue& other) const {
    if (case_.index() != other.case_.index()) return false;
    return std::visit(overloaded{
                          [&](const StringRef& text) { return *text == *other.stringValue(); },
                          [&](const ArrayRef& elements) { return *elements == *other.arrayValue(); },
                          [&](const ObjectRef& members) { return *members == *other.objectValue(); },
                          [&](const auto& scalar) {
                              return scalar == std::get<std::decay_t<decltype(scalar)>>(other.case_);
                          },
                      },
                      case_);
}

JSONObject::JSONObject(std::initializer_list<Member> members) {
    for (const auto& [key, value] : members) set(key, value);
}

std::optional<JSONObject> JSONObject::fromUnsorted(std::vector<Member> members) {
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::sort(members.begin(), members.end(), byKey);
    const auto same = [](const Member& a, const Member& b) { return a.first == b.first; };
    if (std::adjacent_find(members.begin(), members.end(), same) != members.end()) return std::nullopt;
    JSONObject object;
    object.members_ = std::move(members);
    return object;
}

void JSONObject::set(std::string_view key, JSONValue value) {
    const auto at =
        std::lower_bound(members_.begin(), members_.end(), key,
                         [](const Member& member, std::string_view k) { return member.first < k; });
    if (at != members_.end() && at->first == key) {
        at->second = std::move(value);
    } else {
        members_.emplace(at, std::string(key), std::move(value));
    }
}

bool JSONObject::erase(std::string_view key) {
    return std::erase_if(members_, [&](const Member& member) { return member.first == key; }) > 0;
}

const JSONValue* JSONObject::find(std::string_view key) const {
    const auto at =
        std::lower_bound(members_.begin(), members_.end(), key,
                         [](const Member& member, std::string_view k) { return member.first < k; });
    return at != members_.end() && at->first == key ? &at->second : nullptr;
}

}  // namespace tarvo
