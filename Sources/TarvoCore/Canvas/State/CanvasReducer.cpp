#include "Canvas/State/CanvasReducer.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarvo {
namespace {

using Step = CanvasUndoStep;
using Anomaly = CanvasFoldAnomaly;
using Payload = CanvasEventPayload;
using SharedElement = CopyOnWrite<CanvasElement>;

/// A position in a list of so many, for a file may claim any.
std::size_t clamped(std::int64_t position, std::size_t count) {
    return std::min(count, static_cast<std::size_t>(std::max<std::int64_t>(position, 0)));
}

/// One event on its way into a projection.
class Folding {
  public:
    Folding(const CanvasEvent& event, CanvasProjection& to)
        : event_(event), seq_(event.id.seq), kind_(event.payload.kind()), to_(to) {}

    void run() {
        std::visit([&](const auto& payload) { apply(payload); }, event_.payload.value);
        registerTransaction();
    }

  private:
    void apply(const Payload::ElementsCreated& created) {
        for (const auto& element : created.elements) create(element);
    }
    void apply(const Payload::ElementsMutated& mutated) {
        for (const auto& element : mutated.elements) {
            if (const auto at = known(element->id)) {
                rememberBefore(*at);
                to_.elements.replace(*at, element);
            }
        }
    }
    void apply(const Payload::ElementsDeleted& deleted) {
        edit(deleted.elementIDs, [](CanvasElement& element) { element.isDeleted = true; });
    }
    void apply(const Payload::ElementsRestored& restored) {
        edit(restored.elementIDs, [](CanvasElement& element) { element.isDeleted = false; });
    }
    void apply(const Payload::GroupChanged& change) {
        edit(change.elementIDs, [&](CanvasElement& element) { element.groupIDs = change.groupIDs; });
    }
    void apply(const Payload::FrameChanged& change) {
        edit(change.elementIDs, [&](CanvasElement& element) { element.frameID = change.frameID; });
    }
    void apply(const Payload::MetadataChanged& change) {
        undoneBy(Step::RestoreMetadata{to_.title, to_.defaultRole});
        if (change.title) to_.title = change.title;
        if (change.defaultRole) to_.defaultRole = *change.defaultRole;
    }
    void apply(const Payload::CommentAdded& added) {
        if (to_.commentIndex(added.commentID)) {
            record(Anomaly::CommentIDReused{added.commentID, seq_});
            return;
        }
        to_.comments.push_back(ProjectedComment{added.commentID, added.elementID, added.body, event_.actor.id,
                                                event_.timestampMS});
        undoneBy(Step::RemoveComment{added.commentID});
    }
    void apply(const Payload::RoleAssigned& assigned) {
        undoneBy(Step::RestoreGrant{assigned.actorID, grant(assigned.actorID)});
        to_.grants.edit()[assigned.actorID] = assigned.role;
    }
    void apply(const Payload::TransactionUndone& undone) {
        const auto& id = undone.transactionID;
        if (id == event_.transactionID) return record(Anomaly::SelfReferentialUndo{id, seq_});
        const auto at = to_.transactions.find(id);
        if (!at) return record(Anomaly::TransactionNotRetained{id, seq_});
        if (to_.transactions[*at].isUndone) return record(Anomaly::TransactionAlreadyUndone{id, seq_});
        // Held, for a step may change the flag of the transaction that it belongs to.
        const auto transaction = to_.transactions.shared(*at);
        const auto end = transaction->steps.rend();
        for (auto step = transaction->steps.rbegin(); step != end;) {
            step = std::visit([&](const auto& first) { return performFrom(first, step, end); }, step->value);
        }
        to_.transactions.edit(*at).isUndone = true;
        undoneBy(Step::RestoreUndoFlag{id, false});
    }
    void apply(const Payload::SnapshotWritten& snapshot) {
        if (snapshot.upToSeq > seq_) return record(Anomaly::SnapshotAheadOfLog{snapshot.upToSeq, seq_});
        to_.lastSnapshotSeq = snapshot.upToSeq;
    }

    void create(const SharedElement& element) {
        const CanvasElementLineage lineage{element->id, seq_};
        const auto at = to_.elements.find(element->id);
        if (!at) {
            to_.elements.push_back(element);
            to_.origins.push_back(seq_);
            undoneBy(Step::RemoveElement{element->id, lineage});
            return;
        }
        const auto previous = lineageAt(*at);
        record(Anomaly::ElementIDReused{element->id, previous, lineage, to_.elements[*at].isDeleted, seq_});
        undoneBy(Step::RestoreElement{to_.elements.shared(*at), previous, position(*at), lineage});
        put(*at, element, seq_);
    }

    /// Changes the elements in the one way, leaving all else of them as it is.
    template <class Change>
    void edit(const std::vector<std::string>& elementIDs, Change change) {
        for (const auto& id : elementIDs) {
            if (const auto at = known(id)) {
                rememberBefore(*at);
                change(to_.elements.edit(*at));
            }
        }
    }

    /// Where the element stands; an anomaly when the canvas has none.
    std::optional<std::size_t> known(const std::string& id) {
        const auto at = to_.elements.find(id);
        if (!at) record(Anomaly::UnknownElement{id, std::string(kind_), seq_});
        return at;
    }

    /// Lets the element be put back as the event says that it was.
    void rememberBefore(std::size_t at) {
        const auto lineage = lineageAt(at);
        const auto& images = event_.beforeImages;
        const auto image =
            std::find_if(images.begin(), images.end(), [&](const CanvasElementBeforeImage& candidate) {
                return candidate.elementID == lineage.elementID;
            });
        auto before = to_.elements.shared(at);
        auto zIndex = position(at);
        if (image != images.end() && image->zIndex) zIndex = *image->zIndex;
        if (image != images.end() && image->element) {
            before = *image->element;
        } else {
            record(Anomaly::MissingBeforeImage{lineage.elementID, std::string(kind_), seq_});
        }
        undoneBy(Step::RestoreElement{std::move(before), lineage, zIndex, lineage});
    }

    // What takes a change back, and leaves what takes that back in turn.

    using StepRun = std::vector<Step>::const_reverse_iterator;

    /// Performs one step or several; gives the one behind.
    template <class Kind>
    StepRun performFrom(const Kind& step, StepRun at, StepRun) {
        perform(step);
        return at + 1;
    }
    StepRun performFrom(const Step::RestoreElement& first, StepRun at, StepRun end) {
        if (!first.expecting) return insertEach(at, end);
        perform(first);
        return at + 1;
    }
    StepRun performFrom(const Step::RemoveElement&, StepRun at, StepRun end) { return removeEach(at, end); }

    /// Performs a run of steps that insert elements one after the other; what lies behind moves once.
    StepRun insertEach(StepRun step, StepRun end) {
        std::vector<const Step::RestoreElement*> inserted;
        std::unordered_map<std::string_view, const CanvasElementLineage*> lineages;
        for (; step != end; ++step) {
            const auto* restore = std::get_if<Step::RestoreElement>(&step->value);
            if (restore == nullptr || restore->expecting) break;
            const auto& id = restore->element->id;
            auto current = to_.lineage(id);
            if (const auto other = lineages.find(id); other != lineages.end()) current = *other->second;
            if (current) {
                record(Anomaly::LineageConflict{id, restore->lineage, current, seq_});
                continue;
            }
            inserted.push_back(restore);
            lineages.emplace(id, &restore->lineage);
            undoneBy(Step::RemoveElement{id, restore->lineage});
        }
        // From the last to the first: each stands where it was put, counted in what the later ones left free.
        std::map<std::size_t, const Step::RestoreElement*> byPlace;
        auto count = to_.elements.size() + inserted.size();
        for (auto each = inserted.rbegin(); each != inserted.rend(); ++each) {
            auto place = clamped((*each)->zIndex, --count);
            for (auto taken = byPlace.begin(); taken != byPlace.end() && taken->first <= place; ++taken)
                ++place;
            byPlace.emplace(place, *each);
        }
        std::vector<std::size_t> places;
        std::vector<SharedElement> elements;
        std::vector<std::int64_t> origins;
        for (const auto& [place, restore] : byPlace) {
            places.push_back(place);
            elements.push_back(restore->element);
            origins.push_back(restore->lineage.originSeq);
        }
        to_.elements.insertEach(places, std::move(elements));
        to_.origins.insertEach(places, std::move(origins));
        return step;
    }
    /// The same for steps that remove.
    StepRun removeEach(StepRun step, StepRun end) {
        std::vector<std::size_t> removed;
        for (; step != end; ++step) {
            const auto* remove = std::get_if<Step::RemoveElement>(&step->value);
            if (remove == nullptr) break;
            auto at = to_.elements.find(remove->elementID);
            const auto before = std::lower_bound(removed.begin(), removed.end(), at.value_or(0));
            if (at && before != removed.end() && *before == *at) at.reset();
            const auto current = at ? std::optional(lineageAt(*at)) : std::nullopt;
            if (current != remove->lineage) {
                record(Anomaly::LineageConflict{remove->elementID, remove->lineage, current, seq_});
                continue;
            }
            const auto gone = static_cast<std::size_t>(before - removed.begin());
            undoneBy(Step::RestoreElement{to_.elements.shared(*at), remove->lineage, position(*at - gone),
                                          std::nullopt});
            removed.insert(before, *at);
        }
        to_.elements.eraseEach(removed);
        to_.origins.eraseEach(removed);
        return step;
    }
    /// Puts the element in the place of the one that it expects there.
    void perform(const Step::RestoreElement& step) {
        const auto& id = step.element->id;
        const auto at = to_.elements.find(id);
        const auto current = at ? std::optional(lineageAt(*at)) : std::nullopt;
        if (current != step.expecting) {
            record(Anomaly::LineageConflict{id, *step.expecting, current, seq_});
            return;
        }
        undoneBy(
            Step::RestoreElement{to_.elements.shared(*at), *step.expecting, position(*at), step.lineage});
        put(*at, step.element, step.lineage.originSeq);
    }
    void perform(const Step::RestoreMetadata& step) {
        undoneBy(Step::RestoreMetadata{to_.title, to_.defaultRole});
        to_.title = step.title;
        to_.defaultRole = step.defaultRole;
    }
    void perform(const Step::RestoreGrant& step) {
        undoneBy(Step::RestoreGrant{step.actorID, grant(step.actorID)});
        auto& grants = to_.grants.edit();
        if (step.role) {
            grants[step.actorID] = *step.role;
        } else {
            grants.erase(step.actorID);
        }
    }
    void perform(const Step::RestoreComment& step) {
        if (const auto at = to_.commentIndex(step.comment.id)) {
            undoneBy(Step::RestoreComment{to_.comments[*at], position(*at)});
            to_.comments.replace(*at, step.comment);
        } else {
            to_.comments.insert(clamped(step.position, to_.comments.size()), step.comment);
            undoneBy(Step::RemoveComment{step.comment.id});
        }
    }
    void perform(const Step::RemoveComment& step) {
        const auto at = to_.commentIndex(step.commentID);
        if (!at) return;
        undoneBy(Step::RestoreComment{to_.comments[*at], position(*at)});
        to_.comments.erase(*at);
    }
    void perform(const Step::RestoreUndoFlag& step) {
        const auto at = to_.transactions.find(step.transactionID);
        if (!at) return;
        undoneBy(Step::RestoreUndoFlag{step.transactionID, to_.transactions[*at].isUndone});
        to_.transactions.edit(*at).isUndone = step.wasUndone;
    }

    void put(std::size_t at, const SharedElement& element, std::int64_t origin) {
        to_.elements.replace(at, element);
        to_.origins.replace(at, origin);
    }
    [[nodiscard]] CanvasElementLineage lineageAt(std::size_t at) const {
        return {to_.elements[at].id, to_.origins[at]};
    }
    [[nodiscard]] std::optional<CanvasRole> grant(const std::string& actorID) const {
        const auto at = to_.grants->find(actorID);
        return at != to_.grants->end() ? std::optional(at->second) : std::nullopt;
    }
    static std::int64_t position(std::size_t at) { return static_cast<std::int64_t>(at); }

    void undoneBy(Step::Case step) { steps_.push_back({std::move(step)}); }

    void record(Anomaly::Case anomaly) {
        auto& anomalies = to_.anomalies;
        anomalies.push_back({std::move(anomaly)});
        if (anomalies.size() <= CanvasProjection::anomalyLimit) return;
        const auto dropped = anomalies.size() - CanvasProjection::anomalyLimit;
        anomalies.dropFront(dropped);
        to_.droppedAnomalyCount += static_cast<std::int64_t>(dropped);
    }

    void registerTransaction() {
        auto& transactions = to_.transactions;
        if (const auto at = transactions.find(event_.transactionID)) {
            auto& known = transactions.edit(*at);
            known.lastSeq = seq_;
            std::move(steps_.begin(), steps_.end(), std::back_inserter(known.steps));
            return;
        }
        transactions.push_back(
            ProjectedTransaction{event_.transactionID, seq_, seq_, std::move(steps_), false});
        if (transactions.size() > CanvasProjection::undoDepthLimit) {
            transactions.dropFront(transactions.size() - CanvasProjection::undoDepthLimit);
        }
    }

    const CanvasEvent& event_;
    const std::int64_t seq_;
    const std::string_view kind_;
    CanvasProjection& to_;
    std::vector<Step> steps_;
};

std::optional<CanvasReducerError> refusal(const CanvasEvent& event, const CanvasProjection& projection) {
    using E = CanvasReducerError;
    if (event.schemaVersion > CanvasEvent::currentVersion) {
        return E{E::UnsupportedSchemaVersion{event.schemaVersion, CanvasEvent::currentVersion}};
    }
    if (projection.canvasID && *projection.canvasID != event.canvasID) {
        return E{E::CanvasMismatch{*projection.canvasID, event.canvasID}};
    }
    const auto seq = event.id.seq;
    const auto expected = CanvasEventID::seqAfter(projection.upToSeq);
    if (seq == expected) return std::nullopt;
    if (seq <= projection.upToSeq) return E{E::SequenceReplay{projection.upToSeq, seq}};
    return E{E::SequenceGap{expected, seq}};
}

using Apply = Result<void, CanvasReducerError>(const CanvasEvent&, CanvasProjection&);

Result<void, CanvasReducerError> foldWith(Apply& apply, const std::vector<CanvasEvent>& events,
                                          CanvasProjection& into) {
    auto folded = into;
    for (const auto& event : events) {
        if (auto applied = apply(event, folded); !applied) return applied;
    }
    into = std::move(folded);
    return {};
}

}  // namespace

std::string CanvasReducerError::description() const {
    return std::visit(overloaded{[](const SequenceGap& gap) {
                                     return "seq " + std::to_string(gap.found) + " stands where seq " +
                                            std::to_string(gap.expected) + " was expected";
                                 },
                                 [](const SequenceReplay& replay) {
                                     return "seq " + std::to_string(replay.found) +
                                            " is part of the canvas already, which is at seq " +
                                            std::to_string(replay.upToSeq);
                                 },
                                 [](const CanvasMismatch& mismatch) {
                                     return "it belongs to canvas \"" + mismatch.found + "\", not \"" +
                                            mismatch.expected + "\"";
                                 },
                                 [](const UnsupportedSchemaVersion& version) {
                                     return "it uses schema version " + std::to_string(version.found) +
                                            "; this build understands " + std::to_string(version.supported);
                                 }},
                      value);
}

Result<void, CanvasReducerError> CanvasReducer::apply(const CanvasEvent& event, CanvasProjection& to) {
    if (auto error = refusal(event, to)) return failure(*std::move(error));
    if (!to.canvasID) to.canvasID = event.canvasID;
    to.upToSeq = event.id.seq;
    Folding(event, to).run();
    return {};
}

Result<void, CanvasReducerError> CanvasReducer::fold(const std::vector<CanvasEvent>& events,
                                                     CanvasProjection& into) {
    return foldWith(apply, events, into);
}

Result<void, CanvasReducerError> CanvasReducer::applyRecordingIdempotency(const CanvasEvent& event,
                                                                          CanvasProjection& to) {
    return apply(event, to).map([&] { to.noteIdempotency(event); });
}

Result<void, CanvasReducerError> CanvasReducer::foldRecordingIdempotency(
    const std::vector<CanvasEvent>& events, CanvasProjection& into) {
    return foldWith(applyRecordingIdempotency, events, into);
}

}  // namespace tarvo
