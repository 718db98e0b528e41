#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "JSON/JSONWire.hpp"
#include "Platform/UUID.hpp"

// What stands for one of several: the words of an enumeration, the one key of a variant; and texts of a form
// of their own.
namespace tarvo {
namespace codec {

/// A variant as an object whose one key names the alternative.
template <class V>
struct OneKey {
    static constexpr std::size_t count = std::variant_size_v<V>;
    std::array<std::string_view, count> keys;

    [[nodiscard]] constexpr std::string_view key(const V& value) const { return keys[value.index()]; }

    template <class Source>
    bool read(JSONDecoder<Source>& from, V& value) const {
        if (!from.expect(JSONKind::object) || !from.in.beginObject()) return from.failInSource();
        const auto found = from.in.nextKey();
        if (!found) return from.in.failed() ? from.failInSource() : from.fail(std::string(notOneKey));
        std::size_t index = 0;
        while (index < count && keys[index] != *found) ++index;
        const std::string unknown(index == count ? *found : "");
        if (index == count) {
            if (!from.in.skip()) return from.failInSource();
        } else if (!readers<Source>[index](from, value)) {
            return from.inMember(keys[index]);
        }
        if (from.in.nextKey()) return from.fail(std::string(notOneKey));
        if (from.in.failed()) return from.failInSource();
        return index < count || from.fail("unknown case \"" + unknown + "\"");
    }

    template <class Sink>
    void write(Sink& to, const V& value) const {
        to.beginObject();
        to.plainKey(key(value));
        std::visit([&](const auto& alternative) { writeJSON(to, alternative); }, value);
        to.endObject();
    }

  private:
    static constexpr std::string_view notOneKey = "Invalid number of keys found, expected one.";

    template <std::size_t I, class Source>
    static bool readAlternative(JSONDecoder<Source>& from, V& value) {
        return readJSON(from, value.template emplace<I>());
    }
    template <class Source, std::size_t... I>
    static constexpr auto readTable(std::index_sequence<I...>) {
        return std::array<bool (*)(JSONDecoder<Source>&, V&), count>{&readAlternative<I, Source>...};
    }
    template <class Source>
    static constexpr auto readers = readTable<Source>(std::make_index_sequence<count>{});
};

template <class E>
struct Word {
    E value;
    std::string_view word;
};

/// A closed enumeration with its wire words.
template <class E, std::size_t N>
struct Words {
    std::array<Word<E>, N> table;

    [[nodiscard]] constexpr std::string_view word(E value) const {
        for (const auto& entry : table) {
            if (entry.value == value) return entry.word;
        }
        return {};
    }
    [[nodiscard]] constexpr std::optional<E> value(std::string_view word) const {
        for (const auto& entry : table) {
            if (entry.word == word) return entry.value;
        }
        return std::nullopt;
    }

    template <class Source>
    bool read(JSONDecoder<Source>& from, E& out) const {
        if (!from.expect(JSONKind::string)) return false;
        const auto text = from.in.string();
        if (!text) return from.failInSource();
        const auto found = value(*text);
        if (!found) return from.fail("unknown word \"" + std::string(*text) + "\"");
        out = *found;
        return true;
    }
    template <class Sink>
    void write(Sink& to, E value) const {
        to.string(word(value));
    }
};

/// A type that stands as a text of its own form.
template <class T>
struct TextForm {
    std::string_view noun;
    std::optional<T> (*parse)(std::string_view);
    std::string (*render)(const T&);

    template <class Source>
    bool read(JSONDecoder<Source>& from, T& out) const {
        if (!from.expect(JSONKind::string)) return false;
        const auto text = from.in.string();
        if (!text) return from.failInSource();
        auto value = parse(*text);
        if (!value) return from.fail("not " + std::string(noun));
        out = *std::move(value);
        return true;
    }
    template <class Sink>
    void write(Sink& to, const T& value) const {
        to.string(render(value));
    }
};

}  // namespace codec

/// A `std::variant` as an object with exactly one key, which names the alternative and holds its own form.
/// The keys are given in the order of the alternatives.
template <class V, class... Keys>
constexpr auto oneKey(Keys... keys) {
    static_assert(sizeof...(Keys) == std::variant_size_v<V>, "one key for each alternative");
    return codec::OneKey<V>{{keys...}};
}

/// The words of a closed enumeration, in its order: `words<Mode>({{Mode::auto_, "auto"}, ...})`.
template <class E, std::size_t N>
constexpr auto words(const codec::Word<E> (&table)[N]) {
    return codec::Words<E, N>{std::to_array(table)};
}
template <class E>
constexpr std::string_view wireWord(E value) {
    return wire<E>.word(value);
}
template <class E>
constexpr std::optional<E> fromWireWord(std::string_view word) {
    return wire<E>.value(word);
}

template <class T>
constexpr auto textForm(std::string_view noun, std::optional<T> (*parse)(std::string_view),
                        std::string (*render)(const T&)) {
    return codec::TextForm<T>{noun, parse, render};
}

template <>
inline constexpr auto wire<UUID> = textForm<UUID>("a UUID", &UUID::parse,
                                                  [](const UUID& id) { return id.text(); });

}  // namespace tarvo
