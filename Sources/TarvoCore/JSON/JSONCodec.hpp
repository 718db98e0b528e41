#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "JSON/JSONDecoder.hpp"
#include "JSON/JSONValue.hpp"
#include "JSON/JSONValueBuilder.hpp"
#include "JSON/JSONWriter.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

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
inline constexpr bool isMap = false;
template <class T, class Order>
inline constexpr bool isMap<std::map<std::string, T, Order>> = true;

/// The kind of JSON value that a type stands as; `none` when its wire form alone knows.
template <class T>
constexpr JSONKind kindOf() {
    if constexpr (isOptional<T>) {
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

template <class R, class M, class Form>
struct Field {
    using Owner = R;
    std::string_view key;
    M R::*member;
    Presence presence;
    /// When set, a value of any other kind counts as missing.
    JSONKind onlyKind = JSONKind::none;

    template <class Source>
    bool read(JSONDecoder<Source>& from, R& record) const {
        if (presence != Presence::required && from.in.kind() == JSONKind::null) return from.in.null();
        if constexpr (isOptional<M>) {
            typename M::value_type value{};
            if (!Form::read(from, value)) return false;
            record.*member = std::move(value);
            return true;
        } else {
            return Form::read(from, record.*member);
        }
    }

    template <class Sink>
    void write(Sink& to, const R& record) const {
        const auto& value = record.*member;
        if constexpr (isOptional<M>) {
            if (value) {
                to.key(key);
                Form::write(to, *value);
            } else if (presence == Presence::nullable) {
                to.key(key);
                to.null();
            }
        } else {
            if constexpr (requires { value.empty(); }) {
                if (presence == Presence::absentWhenEmpty && value.empty()) return;
            }
            to.key(key);
            Form::write(to, value);
        }
    }
};

template <class R>
struct Rest {
    using Owner = R;
    JSONObject R::*member;
};

/// Stands in a table without a `rest`.
struct NoRest {};

/// What is said of a member that is not there.
struct IsMissing {
    template <class Source, class R>
    bool operator()(JSONDecoder<Source>& from, const R&, std::string_view key) const {
        from.fail("is missing");
        return from.inMember(key);
    }
};

template <class R, class RestMember, class... Fields>
class Record {
    static constexpr std::size_t count = sizeof...(Fields);
    static constexpr bool keepsRest = !std::same_as<RestMember, NoRest>;
    static_assert(count <= 64, "the set of members seen is kept in one word");

  public:
    constexpr Record(RestMember rest, Fields... fields)
        : fields_(fields...), rest_(rest), keys_{fields.key...}, onlyKinds_{fields.onlyKind...} {
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = i;
            for (; at > 0 && keys_[i] < keys_[order_[at - 1]]; --at) order_[at] = order_[at - 1];
            order_[at] = i;
        }
        std::size_t i = 0;
        ((required_ |= std::uint64_t{fields.presence == Presence::required} << i++), ...);
    }

    /// `sayMissing(from, record, key)` fails in the words of the record for a required member that is
    /// missing, once all others are read.
    template <class Source, class SayMissing = IsMissing>
    bool read(JSONDecoder<Source>& from, R& record, SayMissing sayMissing = {}) const {
        if (!from.expect(JSONKind::object) || !from.in.beginObject()) return from.failInSource();
        std::uint64_t seen = 0;
        std::uint64_t missing = required_;
        std::size_t guess = 0;
        while (const auto key = from.in.nextKey()) {
            const auto place = find(*key, guess);
            if (place == count) {
                if (!readUnnamed(from, record, *key)) return false;
                continue;
            }
            guess = place + 1;
            const auto field = order_[place];
            const auto bit = std::uint64_t{1} << field;
            if ((seen & bit) != 0) {
                from.fail(std::string(describe(JSONFault::duplicateKey)));
                return from.inMember(keys_[field]);
            }
            seen |= bit;
            if (onlyKinds_[field] != JSONKind::none && from.in.kind() != onlyKinds_[field]) {
                if (from.in.skip()) continue;
                from.failInSource();
                return from.inMember(keys_[field]);
            }
            missing &= ~bit;
            if (!readers<Source>[field](*this, from, record)) return from.inMember(keys_[field]);
        }
        if (from.in.failed()) return from.failInSource();
        if (missing == 0) return true;
        std::size_t first = 0;
        while ((missing >> first & 1) == 0) ++first;
        return sayMissing(from, record, keys_[first]);
    }

    template <class Sink>
    void write(Sink& to, const R& record) const {
        to.beginObject();
        if constexpr (keepsRest) {
            const auto& rest = record.*rest_.member;
            auto next = rest.begin();
            for (const auto field : order_) {
                for (; next != rest.end() && next->first < keys_[field]; ++next) writeRest(to, *next);
                if (next != rest.end() && next->first == keys_[field]) ++next;
                writers<Sink>[field](*this, to, record);
            }
            for (; next != rest.end(); ++next) writeRest(to, *next);
        } else {
            for (const auto field : order_) writers<Sink>[field](*this, to, record);
        }
        to.endObject();
    }

  private:
    [[nodiscard]] std::size_t find(std::string_view key, std::size_t guess) const {
        for (std::size_t place = guess; place < count; ++place) {
            if (keys_[order_[place]] == key) return place;
        }
        for (std::size_t place = 0; place < guess; ++place) {
            if (keys_[order_[place]] == key) return place;
        }
        return count;
    }

    template <class Source>
    bool readUnnamed(JSONDecoder<Source>& from, R& record, std::string_view key) const {
        if constexpr (keepsRest) {
            const std::string name(key);
            auto value = takeValue(from.in);
            if (!value) {
                from.failInSource();
                return from.inMember(name);
            }
            auto& rest = record.*rest_.member;
            if (rest.contains(name)) {
                from.fail(std::string(describe(JSONFault::duplicateKey)));
                return from.inMember(name);
            }
            rest.set(name, *std::move(value));
            return true;
        } else {
            return from.in.skip() || from.failInSource();
        }
    }

    template <class Sink>
    static void writeRest(Sink& to, const JSONObject::Member& member) {
        to.key(member.first);
        writeJSON(to, member.second);
    }

    template <std::size_t I, class Source>
    static bool readField(const Record& self, JSONDecoder<Source>& from, R& record) {
        return std::get<I>(self.fields_).read(from, record);
    }
    template <std::size_t I, class Sink>
    static void writeField(const Record& self, Sink& to, const R& record) {
        std::get<I>(self.fields_).write(to, record);
    }
    template <class Source, std::size_t... I>
    static constexpr auto readTable(std::index_sequence<I...>) {
        return std::array<bool (*)(const Record&, JSONDecoder<Source>&, R&), count>{&readField<I, Source>...};
    }
    template <class Sink, std::size_t... I>
    static constexpr auto writeTable(std::index_sequence<I...>) {
        return std::array<void (*)(const Record&, Sink&, const R&), count>{&writeField<I, Sink>...};
    }
    template <class Source>
    static constexpr auto readers = readTable<Source>(std::index_sequence_for<Fields...>{});
    template <class Sink>
    static constexpr auto writers = writeTable<Sink>(std::index_sequence_for<Fields...>{});

    std::tuple<Fields...> fields_;
    RestMember rest_;
    std::array<std::string_view, count> keys_;
    std::array<JSONKind, count> onlyKinds_;
    std::array<std::size_t, count> order_{};
    std::uint64_t required_ = 0;
};

/// A record whose members must also fit together; the check gives the reason when they do not.
template <class R, class Table, class Check>
struct Checked {
    Table table;
    Check check;

    template <class Source>
    bool read(JSONDecoder<Source>& from, R& record) const {
        if (!table.read(from, record)) return false;
        if (const std::optional<std::string> reason = check(record)) return from.fail(*reason);
        return true;
    }
    template <class Sink>
    void write(Sink& to, const R& record) const {
        table.write(to, record);
    }
};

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
        to.key(key(value));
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

/// A member that must be there, and not be null.
template <class Form = codec::OwnForm, class R, class M>
constexpr auto required(std::string_view key, M R::*member) {
    return codec::Field<R, M, Form>{key, member, codec::Presence::required};
}
/// A member that keeps the record's own default when it is missing or null; always written.
template <class Form = codec::OwnForm, class R, class M>
constexpr auto defaulted(std::string_view key, M R::*member) {
    return codec::Field<R, M, Form>{key, member, codec::Presence::defaulted};
}
/// A `std::optional` or a container that may be missing or null, and is left out when empty.
template <class Form = codec::OwnForm, class R, class M>
constexpr auto absentWhenEmpty(std::string_view key, M R::*member) {
    return codec::Field<R, M, Form>{key, member, codec::Presence::absentWhenEmpty};
}
/// A `std::optional` that may be missing or null, and is written as null when empty.
template <class Form = codec::OwnForm, class R, class M>
constexpr auto nullable(std::string_view key, std::optional<M> R::*member) {
    return codec::Field<R, std::optional<M>, Form>{key, member, codec::Presence::nullable};
}
/// The same member, forgiving: a value that is not of its kind of JSON counts as missing.
template <class R, class M, class Form>
constexpr auto lenient(codec::Field<R, M, Form> field, JSONKind kind = codec::kindOf<M>()) {
    field.onlyKind = kind;
    return field;
}
/// Where the members go that the table does not name; they are written back among the others.
template <class R>
constexpr auto rest(JSONObject R::*member) {
    return codec::Rest<R>{member};
}

template <class R, class M, class Form, class... Fields>
constexpr auto record(codec::Field<R, M, Form> first, Fields... others) {
    return codec::Record<R, codec::NoRest, codec::Field<R, M, Form>, Fields...>(codec::NoRest{}, first,
                                                                                others...);
}
template <class R, class... Fields>
constexpr auto record(codec::Rest<R> rest, Fields... fields) {
    return codec::Record<R, codec::Rest<R>, Fields...>(rest, fields...);
}

/// An object without members; those that are found are passed over.
template <class R>
constexpr auto record() {
    return codec::Record<R, codec::NoRest>(codec::NoRest{});
}

/// A `std::variant` as an object with exactly one key, which names the alternative and holds its own form.
/// The keys are given in the order of the alternatives.
template <class V, class... Keys>
constexpr auto oneKey(Keys... keys) {
    static_assert(sizeof...(Keys) == std::variant_size_v<V>, "one key for each alternative");
    return codec::OneKey<V>{{keys...}};
}

/// A table with a check over the whole record: `check(record)` gives a `std::optional<std::string>`, the
/// reason to refuse it.
template <class R, class Table, class Check>
constexpr auto checked(Table table, Check check) {
    return codec::Checked<R, Table, Check>{table, check};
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
