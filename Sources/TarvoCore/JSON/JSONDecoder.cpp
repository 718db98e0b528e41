#include "JSON/JSONDecoder.hpp"

#include <cmath>

namespace tarvo {

std::nullopt_t JSONValueReader::fail(JSONFault fault) {
    if (fault_ == JSONFault::none) fault_ = fault;
    next_ = nullptr;
    return std::nullopt;
}

template <class T>
std::optional<T> JSONValueReader::take(std::optional<T> value) {
    if (!value) return fail(JSONFault::wrongKind);
    next_ = nullptr;
    return value;
}

bool JSONValueReader::beginObject() {
    if (kind() != JSONKind::object) fail(JSONFault::wrongKind);
    if (failed()) return false;
    frames_.push_back({std::exchange(next_, nullptr), 0});
    return true;
}

std::optional<std::string_view> JSONValueReader::nextKey() {
    if (failed()) return std::nullopt;
    auto& frame = frames_.back();
    const auto& object = *frame.container->objectValue();
    if (frame.position == object.size()) {
        frames_.pop_back();
        return std::nullopt;
    }
    const auto member = object.begin() + static_cast<std::ptrdiff_t>(frame.position++);
    next_ = &member->second;
    return member->first;
}

bool JSONValueReader::beginArray() {
    if (kind() != JSONKind::array) fail(JSONFault::wrongKind);
    if (failed()) return false;
    frames_.push_back({std::exchange(next_, nullptr), 0});
    return true;
}

bool JSONValueReader::nextElement() {
    if (failed()) return false;
    auto& frame = frames_.back();
    const auto& elements = *frame.container->arrayValue();
    if (frame.position == elements.size()) {
        frames_.pop_back();
        return false;
    }
    next_ = &elements[frame.position++];
    return true;
}

std::optional<std::string_view> JSONValueReader::string() {
    const auto* text = next_ != nullptr ? next_->stringValue() : nullptr;
    return take(text != nullptr ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::optional<double> JSONValueReader::number() {
    return take(next_ != nullptr ? next_->doubleValue() : std::nullopt);
}

std::optional<std::int64_t> JSONValueReader::integer() {
    return take(next_ != nullptr ? next_->asInt() : std::nullopt);
}

std::optional<std::uint64_t> JSONValueReader::unsignedInteger() {
    constexpr double twoTo64 = 18446744073709551616.0;
    auto value = number();
    if (!value) return std::nullopt;
    if (*value < 0 || *value >= twoTo64 || std::trunc(*value) != *value)
        return fail(JSONFault::numberOutOfRange);
    return static_cast<std::uint64_t>(*value);
}

std::optional<bool> JSONValueReader::boolean() {
    return take(next_ != nullptr ? next_->boolValue() : std::nullopt);
}

bool JSONValueReader::null() {
    if (kind() != JSONKind::null) fail(JSONFault::wrongKind);
    next_ = nullptr;
    return !failed();
}

bool JSONValueReader::skip() {
    return value().has_value();
}

std::optional<JSONValue> JSONValueReader::value() {
    return take(next_ != nullptr ? std::optional(*next_) : std::nullopt);
}

}  // namespace tarvo
