#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "JSON/JSONDecoder.hpp"
#include "JSON/JSONRecord.hpp"
#include "JSON/JSONValue.hpp"
#include "JSON/JSONValueBuilder.hpp"
#include "JSON/JSONWire.hpp"
#include "JSON/JSONWords.hpp"
#include "JSON/JSONWriter.hpp"
#include "Platform/Result.hpp"

/// The vocabulary in which a record tells its wire form.
///
///     template <>
///     inline constexpr auto wire<CanvasActor> = record(
///         required("id", &CanvasActor::id),
///         required("kind", &CanvasActor::kind),
///         defaulted("displayName", &CanvasActor::displayName));
///
/// The table is a constant: its keys are put in byte order at compile time, so writing sorts nothing, and
/// reading what we wrote finds each key at the first guess, the one behind the last. The same table reads a
/// text being parsed and a `JSONValue` already held. Members that a table does not name are passed over,
/// unless it has a `rest`.
namespace tarvo {

template <class Source, class T>
bool readJSON(JSONDecoder<Source>& from, T& value) {
    const auto take = [&](JSONKind kind, auto&& read) {
        if (!from.expect(kind)) return false;
        auto found = read();
        if (!found) return from.failInSource();
        value = static_cast<T>(*std::move(found));
        return true;
    };
    if constexpr (std::same_as<T, bool>) {
        return take(JSONKind::boolean, [&] { return from.in.boolean(); });
    } else if constexpr (std::same_as<T, double>) {
        return take(JSONKind::number, [&] { return from.in.number(); });
    } else if constexpr (std::unsigned_integral<T>) {
        static_assert(sizeof(T) == 8, "integers on the wire have 64 bits");
        return take(JSONKind::number, [&] { return from.in.unsignedInteger(); });
    } else if constexpr (std::signed_integral<T>) {
        static_assert(sizeof(T) == 8, "integers on the wire have 64 bits");
        return take(JSONKind::number, [&] { return from.in.integer(); });
    } else if constexpr (std::same_as<T, std::string>) {
        return take(JSONKind::string, [&] { return from.in.string(); });
    } else if constexpr (std::same_as<T, JSONValue>) {
        auto read = takeValue(from.in);
        if (!read) return from.failInSource();
        value = *std::move(read);
        return true;
    } else if constexpr (std::same_as<T, JSONObject>) {
        if (!from.expect(JSONKind::object)) return false;
        auto read = takeValue(from.in);
        if (!read) return from.failInSource();
        value = *read->objectValue();
        return true;
    } else if constexpr (codec::isOptional<T>) {
        if (from.in.kind() == JSONKind::null) {
            value.reset();
            return from.in.null();
        }
        return readJSON(from, value.emplace());
    } else if constexpr (codec::isShared<T>) {
        return readJSON(from, value.edit());
    } else if constexpr (codec::isList<T>) {
        if (!from.expect(JSONKind::array) || !from.in.beginArray()) return from.failInSource();
        value.clear();
        while (from.in.nextElement()) {
            typename T::value_type element{};
            if (!readJSON(from, element)) return from.inElement(value.size());
            value.push_back(std::move(element));
        }
        return !from.in.failed() || from.failInSource();
    } else if constexpr (codec::isMap<T>) {
        if (!from.expect(JSONKind::object) || !from.in.beginObject()) return from.failInSource();
        value.clear();
        while (const auto key = from.in.nextKey()) {
            const auto [at, isNew] = value.try_emplace(std::string(*key));
            if (!isNew) from.fail(std::string(describe(JSONFault::duplicateKey)));
            if (!isNew || !readJSON(from, at->second)) return from.inMember(at->first);
        }
        return !from.in.failed() || from.failInSource();
    } else {
        return wire<T>.read(from, value);
    }
}

template <class Sink, class T>
void writeJSON(Sink& to, const T& value) {
    if constexpr (std::same_as<T, bool>) {
        to.boolean(value);
    } else if constexpr (std::same_as<T, double>) {
        to.number(value);
    } else if constexpr (std::unsigned_integral<T>) {
        to.unsignedInteger(value);
    } else if constexpr (std::signed_integral<T>) {
        to.integer(value);
    } else if constexpr (std::same_as<T, std::string>) {
        to.string(value);
    } else if constexpr (std::same_as<T, JSONValue>) {
        to.value(value);
    } else if constexpr (std::same_as<T, JSONObject>) {
        to.value(JSONValue(value));
    } else if constexpr (codec::isOptional<T>) {
        value ? writeJSON(to, *value) : to.null();
    } else if constexpr (codec::isShared<T>) {
        writeJSON(to, *value);
    } else if constexpr (codec::isList<T>) {
        to.beginArray();
        for (const auto& element : value) writeJSON(to, element);
        to.endArray();
    } else if constexpr (codec::isMap<T>) {
        to.beginObject();
        for (const auto& [key, element] : value) {
            to.key(key);
            writeJSON(to, element);
        }
        to.endObject();
    } else {
        wire<T>.write(to, value);
    }
}

/// The record that a text holds, all of it.
template <class T>
Result<T, JSONDecodeError> decodeJSON(std::string_view text, JSONLimits limits = {}) {
    JSONReader reader(text, limits);
    JSONDecoder<JSONReader> decoder(reader);
    T value{};
    if (!readJSON(decoder, value)) return failure(std::move(decoder).error());
    if (!reader.finish()) return failure(JSONDecodeError{"", reader.message()});
    return value;
}

template <class T>
Result<T, JSONDecodeError> decodeJSONValue(const JSONValue& held) {
    JSONValueReader reader(held);
    JSONDecoder<JSONValueReader> decoder(reader);
    T value{};
    if (!readJSON(decoder, value)) return failure(std::move(decoder).error());
    return value;
}

/// The record's JSON text, or nothing when it holds a number that is not finite.
template <class T>
std::optional<std::string> tryEncodeJSON(const T& value, JSONStyle style = {}) {
    std::string text;
    JSONWriter writer(text, style);
    writeJSON(writer, value);
    if (!writer.ok()) return std::nullopt;
    return text;
}

/// The JSON text of a record that can hold no number but finite ones; throws `std::domain_error` otherwise.
template <class T>
std::string encodeJSON(const T& value, JSONStyle style = {}) {
    auto text = tryEncodeJSON(value, style);
    if (!text) throw std::domain_error("a number that is not finite has no JSON form");
    return *std::move(text);
}

template <class T>
JSONValue encodeJSONValue(const T& value) {
    JSONValueBuilder builder;
    writeJSON(builder, value);
    return std::move(builder).result();
}

}  // namespace tarvo
