#include "JSON/JSONMembers.hpp"

#include <algorithm>
#include <forward_list>
#include <iterator>

#include "JSON/JSONWriter.hpp"

namespace tarvo {
namespace {

/// Copies values from a reader to a text, putting each object's members in order once all of them stand
/// there. What already stands as it should is copied in one stretch, however many values it holds.
class SortingCopy {
  public:
    SortingCopy(JSONReader& from, std::string& to)
        : from_(from), text_(from.text()), to_(to), stretch_(text_.substr(from.offset(), 0)) {}

    bool run() {
        const bool done = value();
        flush();
        return done;
    }

  private:
    struct Segment {
        std::string_view key;
        std::size_t begin;
        std::size_t end;
    };

    bool value() {
        const auto kind = from_.kind();
        if (kind == JSONKind::object) return object();
        if (kind == JSONKind::array) return array();
        const auto text = from_.raw();
        if (text) put(*text);
        return text.has_value();
    }

    [[nodiscard]] std::size_t written() const { return to_.size() + stretch_.size(); }

    void flush() {
        to_ += stretch_;
        stretch_ = text_.substr(from_.offset(), 0);
    }

    /// A part of the text that is read.
    void put(std::string_view part) {
        if (part.data() != stretch_.data() + stretch_.size()) {
            flush();
            stretch_ = part;
        } else {
            stretch_ = {stretch_.data(), stretch_.size() + part.size()};
        }
    }

    void put(char mark) {
        const char* const next = stretch_.data() + stretch_.size();
        if (next != text_.data() + text_.size() && *next == mark) {
            stretch_ = {stretch_.data(), stretch_.size() + 1};
        } else {
            flush();
            to_ += mark;
        }
    }

    bool object() {
        if (!from_.beginObject()) return false;
        if (segments_.empty()) segments_.reserve(16);
        put('{');
        const auto first = written();
        const auto base = segments_.size();
        bool inOrder = true;
        while (true) {
            const auto before = from_.offset();
            const auto key = from_.nextKey();
            if (!key) break;
            // Only white space and a comma stand before the name, only white space and the colon behind it.
            const auto quote = text_.find('"', before);
            const auto literal = text_.substr(quote, text_.rfind('"', from_.offset() - 1) + 1 - quote);
            const bool isEscaped = literal.size() != key->size() + 2;
            const std::string_view name = isEscaped ? escapedKeys_.emplace_front(*key) : *key;
            if (segments_.size() > base) {
                put(',');
                inOrder = inOrder && segments_.back().key < name;
            }
            const auto begin = written();
            put(literal);
            put(':');
            const auto at = segments_.size();
            segments_.push_back({name, begin, 0});
            if (!value()) return false;
            segments_[at].end = written();
        }
        if (from_.failed()) return false;
        if (!inOrder && !reorder(base, first)) return false;
        segments_.resize(base);
        put('}');
        return true;
    }

    bool reorder(std::size_t base, std::size_t first) {
        flush();
        const auto begin = segments_.begin() + static_cast<std::ptrdiff_t>(base);
        std::sort(begin, segments_.end(), [](const Segment& a, const Segment& b) { return a.key < b.key; });
        std::string sorted;
        sorted.reserve(to_.size() - first);
        for (auto member = begin; member != segments_.end(); ++member) {
            if (member != begin) {
                if (std::prev(member)->key == member->key) {
                    from_.fail(JSONFault::duplicateKey);
                    return false;
                }
                sorted += ',';
            }
            sorted.append(to_, member->begin, member->end - member->begin);
        }
        to_.replace(first, std::string::npos, sorted);
        return true;
    }

    bool array() {
        if (!from_.beginArray()) return false;
        put('[');
        bool isFirst = true;
        while (from_.nextElement()) {
            if (!isFirst) put(',');
            isFirst = false;
            if (!value()) return false;
        }
        put(']');
        return !from_.failed();
    }

    JSONReader& from_;
    std::string_view text_;
    std::string& to_;
    /// What was read of the text and not yet copied.
    std::string_view stretch_;
    /// The members of the objects that are open, the innermost's last.
    std::vector<Segment> segments_;
    std::forward_list<std::string> escapedKeys_;
};

}  // namespace

std::optional<std::string> sortedJSON(JSONReader& reader) {
    std::string sorted;
    if (!SortingCopy(reader, sorted).run()) return std::nullopt;
    return sorted;
}

std::optional<std::string> sortedJSON(std::string_view text, JSONLimits limits) {
    JSONReader reader(text, limits);
    auto sorted = sortedJSON(reader);
    return reader.finish() ? std::move(sorted) : std::nullopt;
}

std::optional<JSONMembers> JSONMembers::parse(std::string_view text, JSONLimits limits) {
    JSONReader reader(text, limits);
    JSONMembers object;
    if (!reader.beginObject()) return std::nullopt;
    while (const auto key = reader.nextKey()) {
        std::string name(*key);
        auto json = sortedJSON(reader);
        if (!json) return std::nullopt;
        object.members_.emplace_back(std::move(name), *std::move(json));
    }
    if (!reader.finish()) return std::nullopt;
    auto& members = object.members_;
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(members.begin(), members.end(), same) != members.end()) return std::nullopt;
    return object;
}

const std::string* JSONMembers::find(std::string_view key) const {
    for (const auto& [name, json] : members_) {
        if (name == key) return &json;
    }
    return nullptr;
}

void JSONMembers::set(std::string_view key, std::string json) {
    const auto at = std::lower_bound(members_.begin(), members_.end(), key,
                                     [](const auto& member, std::string_view k) { return member.first < k; });
    if (at != members_.end() && at->first == key) {
        at->second = std::move(json);
    } else {
        members_.emplace(at, std::string(key), std::move(json));
    }
}

std::string JSONMembers::text() const {
    std::size_t size = 2;
    for (const auto& [key, json] : members_) size += key.size() + json.size() + 4;
    std::string text;
    text.reserve(size);
    JSONWriter writer(text);
    writer.beginObject();
    for (const auto& [key, json] : members_) {
        writer.key(key);
        writer.raw(json);
    }
    writer.endObject();
    return text;
}

std::optional<std::string_view> jsonMember(std::string_view json, std::string_view name) {
    JSONReader reader(json);
    if (!reader.beginObject()) return std::nullopt;
    while (const auto key = reader.nextKey()) {
        const bool isIt = *key == name;
        const auto value = reader.raw();
        if (isIt) return value;
    }
    return std::nullopt;
}

std::optional<std::string> jsonStringText(std::string_view json) {
    JSONReader reader(json);
    const auto text = reader.string();
    if (!text) return std::nullopt;
    std::string copy(*text);
    if (!reader.finish()) return std::nullopt;
    return copy;
}

std::string jsonStringLiteral(std::string_view text) {
    std::string json;
    JSONWriter(json).string(text);
    return json;
}

}  // namespace tarvo
