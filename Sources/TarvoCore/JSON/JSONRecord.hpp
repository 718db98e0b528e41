#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "JSON/JSONWire.hpp"

// Objects with named members: the tables of records, and what stands in them.
namespace tarvo {
namespace codec {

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
                to.plainKey(key);
                Form::write(to, *value);
            } else if (presence == Presence::nullable) {
                to.plainKey(key);
                to.null();
            }
        } else {
            if constexpr (requires { value.empty(); }) {
                if (presence == Presence::absentWhenEmpty && value.empty()) return;
            }
            to.plainKey(key);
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
        for (const auto key : keys_) {
            for (const char c : key) {
                // The tables are constants: this stops their compilation.
                if (c <= ' ' || c > '~' || c == '"' || c == '\\' || c == '/')
                    throw std::logic_error("a name in a table must need no escapes");
            }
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
        while (const auto key = from.in.nextKey(guess < count ? keys_[order_[guess]] : std::string_view())) {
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
        // A guess that was right comes back as itself.
        if (guess < count && keys_[order_[guess]].data() == key.data()) return guess;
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

/// A table with a check over the whole record: `check(record)` gives a `std::optional<std::string>`, the
/// reason to refuse it.
template <class R, class Table, class Check>
constexpr auto checked(Table table, Check check) {
    return codec::Checked<R, Table, Check>{table, check};
}

}  // namespace tarvo
