#include "Configuration/SettingsMerge.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace tarvo {
namespace {

using Members = std::vector<JSONObject::Member>;
using ProvenanceByPath = std::map<std::string, Provenance>;

/// The path to where a walk through a value stands.
class LeafPath {
  public:
    explicit LeafPath(std::string_view prefix) : text_(prefix) {}

    [[nodiscard]] const std::string& text() const { return text_; }

    /// Walks with the key at the end of the path.
    template <class Walk>
    void within(std::string_view key, Walk walk) {
        const auto length = text_.size();
        if (length > 0) text_ += '.';
        text_ += key;
        walk();
        text_.resize(length);
    }

  private:
    std::string text_;
};

const JSONObject* nonEmptyObject(const JSONValue& value) {
    const auto* object = value.objectValue();
    return object != nullptr && !object->empty() ? object : nullptr;
}

template <class Visit>
void forEachLeaf(const JSONValue& value, LeafPath& path, const Visit& visit) {
    const auto* object = nonEmptyObject(value);
    if (object == nullptr) return visit(path.text());
    for (const auto& member : *object)
        path.within(member.first, [&] { forEachLeaf(member.second, path, visit); });
}

/// One merge: the entries of the base move over as its leaves are found to be still in force.
class Merging {
  public:
    Merging(ProvenanceByPath base, const Provenance& overlay, std::string_view path)
        : base_(std::move(base)), overlay_(overlay), path_(path) {}

    JSONValue merge(const JSONValue& base, const JSONValue& overlay) {
        const auto* below = base.objectValue();
        const auto* above = overlay.objectValue();
        // Two empty objects make a leaf, and the upper one is its source.
        if (below == nullptr || above == nullptr || (below->empty() && above->empty()))
            return credited(overlay);
        Members merged;
        merged.reserve(std::max(below->size(), above->size()));
        auto lower = below->begin();
        auto upper = above->begin();
        while (lower != below->end() || upper != above->end()) {
            const int order = lower == below->end()   ? 1
                              : upper == above->end() ? -1
                                                      : lower->first.compare(upper->first);
            const auto& key = order < 0 ? lower->first : upper->first;
            path_.within(key, [&] {
                merged.emplace_back(key, order < 0   ? kept(lower->second)
                                         : order > 0 ? credited(upper->second)
                                                     : merge(lower->second, upper->second));
            });
            if (order <= 0) ++lower;
            if (order >= 0) ++upper;
        }
        return *JSONObject::fromUnsorted(std::move(merged));
    }

    ProvenanceByPath takeProvenance() { return std::move(merged_); }

  private:
    const JSONValue& credited(const JSONValue& overlay) {
        forEachLeaf(overlay, path_, [&](const std::string& path) {
            merged_.insert_or_assign(merged_.end(), path, overlay_);
        });
        return overlay;
    }

    const JSONValue& kept(const JSONValue& base) {
        forEachLeaf(base, path_, [&](const std::string& path) {
            auto entry = base_.extract(path);
            // Two leaves can go by one path; the first has taken the entry along.
            if (entry.empty()) return;
            auto placed = merged_.insert(std::move(entry));
            if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
        });
        return base;
    }

    ProvenanceByPath base_;
    const Provenance& overlay_;
    LeafPath path_;
    ProvenanceByPath merged_;
};

std::size_t pathBytes(const JSONValue& value, std::size_t prefixLength) {
    const auto* object = nonEmptyObject(value);
    if (object == nullptr) return prefixLength;
    std::size_t bytes = 0;
    for (const auto& [key, member] : *object)
        bytes += pathBytes(member, prefixLength + (prefixLength > 0 ? 1 : 0) + key.size());
    return bytes;
}

}  // namespace

ResolvedSettings SettingsMerge::merge(ResolvedSettings base, const SettingsOverlay& overlay,
                                      std::string_view path) {
    // Nothing over nothing is still nothing, for which no source needs to be named.
    if (path.empty() && base.values == JSONValue(JSONObject{}) && overlay.value == base.values) return {};
    Merging merging(std::move(base.provenance), overlay.provenance, path);
    auto values = merging.merge(base.values, overlay.value);
    return {std::move(values), merging.takeProvenance()};
}

std::vector<std::string> SettingsMerge::leafPaths(const JSONValue& of, std::string_view prefix) {
    std::vector<std::string> paths;
    LeafPath path(prefix);
    forEachLeaf(of, path, [&](const std::string& leaf) { paths.push_back(leaf); });
    return paths;
}

std::size_t SettingsMerge::leafPathBytes(const JSONValue& of) {
    return pathBytes(of, 0);
}

}  // namespace tarvo
