#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "JSON/JSONCodec.hpp"
#include "Platform/Time.hpp"

/// Wire forms that few records need, beside the vocabulary of `JSONCodec.hpp`.
namespace tarvo {

/// A list that alternates keys and values, the form of a map whose key is not a text:
/// `required<AlternatingPairs>("limits", &Table::limits)`.
struct AlternatingPairs {
    template <class Source, class Key, class T>
    static bool read(JSONDecoder<Source>& from, std::map<Key, T>& map) {
        if (!from.expect(JSONKind::array) || !from.in.beginArray()) return from.failInSource();
        map.clear();
        std::size_t index = 0;
        while (from.in.nextElement()) {
            Key key{};
            if (!readJSON(from, key)) return from.inElement(index);
            const auto [at, isNew] = map.try_emplace(std::move(key));
            if (!isNew) {
                from.fail("key given twice");
                return from.inElement(index);
            }
            if (!from.in.nextElement()) {
                if (!from.in.failed()) from.fail("key without a value");
                from.failInSource();
                return from.inElement(index);
            }
            if (!readJSON(from, at->second)) return from.inElement(index + 1);
            index += 2;
        }
        return !from.in.failed() || from.failInSource();
    }
    template <class Sink, class Key, class T>
    static void write(Sink& to, const std::map<Key, T>& map) {
        to.beginArray();
        for (const auto& [key, value] : map) {
            writeJSON(to, key);
            writeJSON(to, value);
        }
        to.endArray();
    }
};

namespace codec {

template <class T, class M>
struct Single {
    M T::*member;

    template <class Source>
    bool read(JSONDecoder<Source>& from, T& value) const {
        return readJSON(from, value.*member);
    }
    template <class Sink>
    void write(Sink& to, const T& value) const {
        writeJSON(to, value.*member);
    }
};

template <class T, class Stored>
struct Through {
    Result<T, std::string> (*fromStored)(Stored);
    Stored (*toStored)(const T&);

    template <class Source>
    bool read(JSONDecoder<Source>& from, T& value) const {
        Stored stored{};
        if (!readJSON(from, stored)) return false;
        auto found = fromStored(std::move(stored));
        if (!found) return from.fail(std::move(found).error());
        value = *std::move(found);
        return true;
    }
    template <class Sink>
    void write(Sink& to, const T& value) const {
        writeJSON(to, toStored(value));
    }
};

}  // namespace codec

/// A type that stands as its one member does.
template <class T, class M>
constexpr auto single(M T::*member) {
    return codec::Single<T, M>{member};
}

/// A type that stands as another one, which may refuse to become it and tells why.
template <class T, class Stored>
constexpr auto through(Result<T, std::string> (*fromStored)(Stored), Stored (*toStored)(const T&)) {
    return codec::Through<T, Stored>{fromStored, toStored};
}

/// A whole number.
template <>
inline constexpr auto wire<Milliseconds> = single(&Milliseconds::value);
/// A number of seconds, with its fraction.
template <>
inline constexpr auto wire<Date> = single(&Date::secondsSince2001);

}  // namespace tarvo
