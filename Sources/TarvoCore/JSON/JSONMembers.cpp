#include "JSON/JSONMembers.hpp"

#include <algorithm>

#include "JSON/JSONWriter.hpp"

namespace tarvo {
namespace {

/// Copies values from a reader to a text, putting each object's members in order once all of them stand
/// there.
class SortingCopy {
  public:
    SortingCopy(JSONReader& from, std::string& to) : from_(from), to_(to) {}

    bool value() {
        switch (from_.kind()) {
            case JSONKind::object:
                return object();
            case JSONKind::array:
                return array();
            case JSONKind::string: {
                const auto text = from_.string();
                if (text) append(*text);
                return text.has_value();
            }
            default: {
                const auto text = from_.raw();
                if (text) to_ += *text;
                return text.has_value();
            }
        }
    }

  private:
    struct Segment {
        std::string key;
        std::size_t begin;
        std::size_t end;
    };

    void append(std::string_view text) { JSONWriter(to_).string(text); }

    bool object() {
        if (!from_.beginObject()) return false;
        to_ += '{';
        const auto first = to_.size();
        std::vector<Segment> members;
        bool inOrder = true;
        while (const auto key = from_.nextKey()) {
            if (!members.empty()) {
                to_ += ',';
                inOrder = inOrder && members.back().key < *key;
            }
            Segment member{std::string(*key), to_.size(), 0};
            append(member.key);
            to_ += ':';
            if (!value()) return false;
            member.end = to_.size();
            members.push_back(std::move(member));
        }
        if (from_.failed()) return false;
        if (!inOrder && !reorder(members, first)) return false;
        to_ += '}';
        return true;
    }

    bool reorder(std::vector<Segment>& members, std::size_t first) {
        std::sort(members.begin(), members.end(),
                  [](const Segment& a, const Segment& b) { return a.key < b.key; });
        std::string sorted;
        sorted.reserve(to_.size() - first);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                if (members[i - 1].key == members[i].key) {
                    from_.fail(JSONFault::duplicateKey);
                    return false;
                }
                sorted += ',';
            }
            sorted.append(to_, members[i].begin, members[i].end - members[i].begin);
        }
        to_.replace(first, std::string::npos, sorted);
        return true;
    }

    bool array() {
        if (!from_.beginArray()) return false;
        to_ += '[';
        bool isFirst = true;
        while (from_.nextElement()) {
            if (!isFirst) to_ += ',';
            isFirst = false;
            if (!value()) return false;
        }
        to_ += ']';
        return !from_.failed();
    }

    JSONReader& from_;
    std::string& to_;
};

}  // namespace

std::optional<std::string> sortedJSON(std::string_view text, JSONLimits limits) {
    JSONReader reader(text, limits);
    std::string sorted;
    sorted.reserve(text.size());
    if (!SortingCopy(reader, sorted).value() || !reader.finish()) return std::nullopt;
    return sorted;
}

std::optional<JSONMembers> JSONMembers::parse(std::string_view text, JSONLimits limits) {
    JSONReader reader(text, limits);
    JSONMembers object;
    if (!reader.beginObject()) return std::nullopt;
    while (const auto key = reader.nextKey()) {
        std::string name(*key);
        std::string json;
        if (!SortingCopy(reader, json).value()) return std::nullopt;
        object.members_.emplace_back(std::move(name), std::move(json));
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
    std::string text;
    JSONWriter writer(text);
    writer.beginObject();
    for (const auto& [key, json] : members_) {
        writer.key(key);
        writer.raw(json);
    }
    writer.endObject();
    return text;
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
