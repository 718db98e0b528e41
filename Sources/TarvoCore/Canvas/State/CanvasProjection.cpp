#include "Canvas/State/CanvasProjection.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace tarvo {
namespace {

using Positions = std::map<std::string, std::int64_t>;
using Lineages = std::map<std::string, CanvasElementLineage>;

/// A projection with what its text says twice.
struct StoredProjection {
    CanvasProjection projection;
    Positions elementIndex;
    Lineages lineages;
    Positions transactionIndex;
};

StoredProjection stored(const CanvasProjection& projection) {
    StoredProjection stored{projection, {}, {}, {}};
    for (std::size_t at = 0; at < projection.elements.size(); ++at) {
        const auto& id = projection.elements[at].id;
        stored.elementIndex.emplace(id, at);
        stored.lineages.emplace(id, CanvasElementLineage{id, projection.origins[at]});
    }
    for (std::size_t at = 0; at < projection.transactions.size(); ++at) {
        stored.transactionIndex.emplace(projection.transactions[at].id.text(), at);
    }
    return stored;
}

/// Whether each of the keys stands at the position that the index tells, and none beside them.
template <class Table, class TextOf>
bool leadsTo(const Positions& index, const Table& table, TextOf textOf) {
    if (index.size() != table.size()) return false;
    for (const auto& [key, position] : index) {
        // As an unsigned number, a negative position is beyond every table.
        const auto at = static_cast<std::uint64_t>(position);
        if (at >= table.size() || textOf(table[at]) != key) return false;
    }
    return true;
}

/// Why the parts contradict each other; nothing when they do not.
std::optional<std::string> faultOf(const StoredProjection& stored) {
    const auto& projection = stored.projection;
    const auto idOf = [](const CanvasElement& element) -> const std::string& { return element.id; };
    const auto textOf = [](const ProjectedTransaction& transaction) { return transaction.id.text(); };
    if (!leadsTo(stored.elementIndex, projection.elements, idOf)) {
        return "elementIndex and elements do not agree";
    }
    if (!leadsTo(stored.transactionIndex, projection.transactions, textOf)) {
        return "transactionIndex and transactions do not agree";
    }
    const auto isOf = [](const auto& lineage, const auto& position) {
        return lineage.first == position.first && lineage.second.elementID == position.first;
    };
    if (!std::equal(stored.lineages.begin(), stored.lineages.end(), stored.elementIndex.begin(),
                    stored.elementIndex.end(), isOf)) {
        return "lineages and elements do not agree";
    }
    for (std::size_t at = 0; at < projection.comments.size(); ++at) {
        if (projection.commentIndex(projection.comments[at].id) != at) return "a comment id stands twice";
    }
    return std::nullopt;
}

/// A member of the projection, in the table of what is stored.
template <class Field>
struct OfProjection {
    explicit constexpr OfProjection(Field of)
        : field(of), key(of.key), presence(of.presence), onlyKind(of.onlyKind) {}

    template <class Source>
    bool read(JSONDecoder<Source>& from, StoredProjection& stored) const {
        return field.read(from, stored.projection);
    }
    template <class Sink>
    void write(Sink& to, const StoredProjection& stored) const {
        field.write(to, stored.projection);
    }

    Field field;
    std::string_view key;
    codec::Presence presence;
    JSONKind onlyKind;
};

using P = CanvasProjection;
constexpr auto projectionTable = checked<StoredProjection>(
    record(required("elementIndex", &StoredProjection::elementIndex),
           required("lineages", &StoredProjection::lineages),
           required("transactionIndex", &StoredProjection::transactionIndex),
           OfProjection(required("version", &P::version)),
           OfProjection(absentWhenEmpty("canvasID", &P::canvasID)),
           OfProjection(required("upToSeq", &P::upToSeq)), OfProjection(required("elements", &P::elements)),
           OfProjection(absentWhenEmpty("title", &P::title)),
           OfProjection(required("defaultRole", &P::defaultRole)),
           OfProjection(required("grants", &P::grants)), OfProjection(required("comments", &P::comments)),
           OfProjection(required("transactions", &P::transactions)),
           OfProjection(required("lastSnapshotSeq", &P::lastSnapshotSeq)),
           OfProjection(required("anomalies", &P::anomalies)),
           OfProjection(required("droppedAnomalyCount", &P::droppedAnomalyCount)),
           OfProjection(absentWhenEmpty("idempotency", &P::idempotency))),
    faultOf);

template <class Source>
bool readProjection(JSONDecoder<Source>& from, CanvasProjection& projection) {
    StoredProjection stored;
    if (!projectionTable.read(from, stored)) return false;
    projection = std::move(stored.projection);
    for (const auto& element : projection.elements) {
        projection.origins.push_back(stored.lineages.find(element.id)->second.originSeq);
    }
    return true;
}

}  // namespace

bool CanvasProjectionForm::read(JSONDecoder<JSONReader>& from, CanvasProjection& projection) const {
    return readProjection(from, projection);
}

bool CanvasProjectionForm::read(JSONDecoder<JSONValueReader>& from, CanvasProjection& projection) const {
    return readProjection(from, projection);
}

void CanvasProjectionForm::write(JSONWriter& to, const CanvasProjection& projection) const {
    projectionTable.write(to, stored(projection));
}

void CanvasProjectionForm::write(JSONValueBuilder& to, const CanvasProjection& projection) const {
    projectionTable.write(to, stored(projection));
}

std::vector<const CanvasElement*> CanvasProjection::liveElements() const {
    std::vector<const CanvasElement*> live;
    for (const auto& element : elements) {
        if (!element.isDeleted) live.push_back(&element);
    }
    return live;
}

const ProjectedTransaction* CanvasProjection::transaction(const UUID& id) const {
    const auto at = transactions.find(id);
    return at ? &transactions[*at] : nullptr;
}

std::optional<std::size_t> CanvasProjection::commentIndex(std::string_view id) const {
    return comments.find(id);
}

std::optional<CanvasElementLineage> CanvasProjection::lineage(std::string_view elementID) const {
    const auto at = elements.find(elementID);
    if (!at) return std::nullopt;
    return CanvasElementLineage{std::string(elementID), origins[*at]};
}

std::optional<CanvasEventID> CanvasProjection::idempotentOutcome(std::string_view forKey,
                                                                 std::string_view scope) const {
    return idempotency ? idempotency->outcome(forKey, scope) : std::nullopt;
}

CanvasIdempotencyDecision CanvasProjection::idempotencyDecision(std::string_view forKey,
                                                                std::string_view scope) const {
    return {idempotentOutcome(forKey, scope)};
}

void CanvasProjection::noteIdempotency(const CanvasEvent& of) {
    if (of.idempotencyKey.empty()) return;
    if (!idempotency) idempotency.emplace();
    idempotency->note(of.idempotencyKey, of.actor.id, of.id);
}

}  // namespace tarvo
