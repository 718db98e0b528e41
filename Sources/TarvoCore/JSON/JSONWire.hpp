#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JSON/JSONDecoder.hpp"
#include "JSON/JSONValue.hpp"
#include "Platform/CopyOnWrite.hpp"
#include "Platform/PersistentTable.hpp"
#include "Platform/PersistentVector.hpp"

namespace tarvo {

/// The wire form of a type; each record, word table and text form specialises it beside its type.
template <class T>
inline constexpr auto wire = nullptr;

template <class Source, class T>
bool readJSON(JSONDecoder<Source>& from, T& value);
template <class Sink, class T>
void writeJSON(Sink& to, const T& value);

namespace codec {

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isList = false;
template <class T>
inline constexpr bool isList<std::vector<T>> = true;
template <class T>
inline constexpr bool isList<PersistentVector<T>> = true;
template <class T, class Key>
inline constexpr bool isList<PersistentTable<T, Key>> = true;
/// A value that may be shared stands as the value.
template <class T>
inline constexpr bool isShared = false;
template <class T>
inline constexpr bool isShared<CopyOnWrite<T>> = true;
template <class T>
inline constexpr bool isMap = false;
template <class T, class Order>
inline constexpr bool isMap<std::map<std::string, T, Order>> = true;

/// The kind of JSON value that a type stands as; `none` when its wire form alone knows.
template <class T>
constexpr JSONKind kindOf() {
    if constexpr (isOptional<T> || isShared<T>) {
        return kindOf<typename T::value_type>();
    } else if constexpr (std::same_as<T, bool>) {
        return JSONKind::boolean;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return JSONKind::number;
    } else if constexpr (std::same_as<T, std::string>) {
        return JSONKind::string;
    } else if constexpr (isList<T>) {
        return JSONKind::array;
    } else if constexpr (isMap<T> || std::same_as<T, JSONObject>) {
        return JSONKind::object;
    } else {
        return JSONKind::none;
    }
}

/// The form in which a member stands on the wire when its type alone decides.
struct OwnForm {
    template <class Source, class T>
    static bool read(JSONDecoder<Source>& from, T& value) {
        return readJSON(from, value);
    }
    template <class Sink, class T>
    static void write(Sink& to, const T& value) {
        writeJSON(to, value);
    }
};

enum class Presence { required, defaulted, absentWhenEmpty, nullable };

}  // namespace codec
}  // namespace tarvo
