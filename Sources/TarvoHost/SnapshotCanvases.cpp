#include "TarvoHost/SnapshotCanvases.hpp"

#include <utility>

#include "Canvas/CanvasEngine.hpp"
#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"

namespace tarvo {
namespace {

/// What was done under a key, as far as the history still tells.
CanvasApplyOutcome doneBefore(const CanvasRecord& record, const CanvasEventID& done,
                              const CanvasActor& actor) {
    CanvasApplyOutcome::Applied applied{record.state(), {}, true};
    applied.entry.revision = done.revision();
    applied.entry.actorID = actor.id;
    applied.entry.timestampMS = done.millis;
    for (const auto& entry : record.sidecar.activity) {
        if (entry.revision == done.revision() && entry.actorID == actor.id) applied.entry = entry;
    }
    return {std::move(applied)};
}

}  // namespace

SnapshotCanvases::SnapshotCanvases(CanvasFileStore& store, const UUID& workspaceID, const Clock& clock,
                                   std::string engineTrouble)
    : workspaceID_(workspaceID),
      clock_(clock),
      engineTrouble_(std::move(engineTrouble)),
      library_(store, workspaceID) {
    library_.load();
    for (const auto& [id, title] : titles()) {
        // Only a fresh one, which tells nothing yet, stands in for one that cannot be read.
        const auto& sidecar = library_.record(id)->sidecar;
        if (sidecar.revision == 0 && sidecar.activity.empty()) sidecarFaults_.look(store, id, workspaceID);
    }
    if (engineTrouble_.empty()) return;
    for (const auto& record : library_.records()) {
        const auto& id = record.sidecar.id;
        if (!CanvasStoreLayout::historyFiles(store.root(), id, workspaceID).empty())
            locked_.insert(CanvasIdentifier::sanitized(id).value_or(""));
    }
}

std::vector<CanvasListing> SnapshotCanvases::list() {
    const std::lock_guard lock(mutex_);
    std::vector<CanvasListing> listings;
    for (const auto& record : library_.records()) {
        const auto& sidecar = record.sidecar;
        const auto& made = sidecar.agentProvenance;
        CanvasListing listing{sidecar.id, sidecar.title, workspaceID_, made ? made->agentName : "",
                              sidecar.revision};
        listing.trouble = lockedWords(sidecar.id);
        if (!listing.trouble.empty()) listing.condition = CanvasCondition::logUnused;
        tellSidecar(listing);
        listings.push_back(std::move(listing));
    }
    return listings;
}

std::map<std::string, std::string> SnapshotCanvases::titles() {
    const std::lock_guard lock(mutex_);
    std::map<std::string, std::string> titles;
    for (const auto& record : library_.records()) titles[record.sidecar.id] = record.sidecar.title;
    return titles;
}

std::optional<std::string> SnapshotCanvases::title(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    return record != nullptr ? std::optional(record->sidecar.title) : std::nullopt;
}

std::optional<AgentSurfaceProvenance> SnapshotCanvases::provenance(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    return record != nullptr ? record->sidecar.agentProvenance : std::nullopt;
}

CanvasCollection::Answer<CanvasSight> SnapshotCanvases::read(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    if (record == nullptr) return failure(noCanvas(id));
    return CanvasSight{record->sidecar.title, record->state(), record->sidecar.proposals, lockedWords(id),
                       sidecarFaults_.words(id)};
}

/// Waits until the last change of the canvas is on disk; gives what to tell of it, empty mostly.
CanvasCollection::Answer<std::string> SnapshotCanvases::written(const std::string& id) {
    const auto write = library_.lastWrite(id);
    const auto& result = write->get();
    if (!result) return failure("The canvas could not be saved: " + result.error().message() + ".");
    return sidecarFaults_.written(id, *result);
}

CanvasCollection::Answer<std::string> SnapshotCanvases::create(CanvasMaking canvas) {
    const std::lock_guard lock(mutex_);
    auto id = library_.create({.title = std::move(canvas.title),
                               .agentProvenance = std::move(canvas.provenance),
                               .grants = std::move(canvas.grants),
                               .defaultRole = canvas.defaultRole},
                              clock_.now());
    if (auto saved = written(id); !saved) {
        library_.remove(id);
        return failure(saved.error());
    }
    return id;
}

/// The same; what could not be saved is taken back, in memory and as far as possible on disk.
CanvasCollection::Answer<std::string> SnapshotCanvases::writtenOrPutBack(const CanvasRecord& before) {
    const auto& id = before.sidecar.id;
    auto saved = written(id);
    if (saved) return saved;
    library_.change(id, [&](CanvasRecord& record) {
        record = before;
        return true;
    });
    library_.lastWrite(id)->wait();
    return saved;
}

/// Why the canvas must not be changed, empty when it may.
std::string SnapshotCanvases::lockedWords(const std::string& id) const {
    if (locked_.count(CanvasIdentifier::sanitized(id).value_or("")) == 0) return "";
    return "its workspace's choice of storage engine is not understood, so nobody knows whether the event "
           "log or the scene file counts, and nothing can be changed: " +
           engineTrouble_ +
           ". The person can put that file right, or use the build that wrote it, and start the host again.";
}

std::string SnapshotCanvases::refusal(const std::string& id) const {
    if (library_.record(id) == nullptr) return noCanvas(id);
    const auto why = lockedWords(id);
    return why.empty() ? "" : "The canvas was not changed: " + why;
}

CanvasCollection::Answer<CanvasChange> SnapshotCanvases::submit(const std::string& id,
                                                                CanvasSubmission submission) {
    const std::lock_guard lock(mutex_);
    if (auto why = refusal(id); !why.empty()) return failure(std::move(why));
    const auto before = *library_.record(id);
    const CanvasOperationEnvelope envelope{.operation = std::move(submission.operation),
                                           .actor = std::move(submission.actor),
                                           .expectedRevision = submission.expectedRevision,
                                           .baseRevision = submission.baseRevision,
                                           .workspaceID = submission.actorWorkspaceID,
                                           .reason = std::move(submission.reason),
                                           .timestampMS = clock_.now()};
    auto& ledger = ledgers_[id];
    if (const auto done = ledger.outcome(submission.idempotencyKey, envelope.actor.id))
        return CanvasChange{doneBefore(before, *done, envelope.actor)};
    auto outcome = governed(submission.governor, [&](CanvasExecutionGovernor* governor) {
        return CanvasEngine::apply(envelope, before.state(), {id, workspaceID_}, governor);
    });
    if (!library_.absorb(id, outcome, envelope.timestampMS)) {
        if (outcome.isRefusal()) return CanvasChange{std::move(outcome)};
        return failure(tooManyProposals(before.sidecar.title));
    }
    auto saved = writtenOrPutBack(before);
    if (!saved) return failure(saved.error());
    if (const auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&outcome.value))
        ledger.note(submission.idempotencyKey, envelope.actor.id,
                    {envelope.timestampMS, applied->entry.revision});
    return CanvasChange{std::move(outcome), *std::move(saved)};
}

CanvasCollection::Answer<CanvasChange> SnapshotCanvases::approve(const std::string& id,
                                                                 const std::string& proposalID,
                                                                 const CanvasActor& by,
                                                                 CanvasGovernorDesk* governor) {
    const std::lock_guard lock(mutex_);
    if (auto why = refusal(id); !why.empty()) return failure(std::move(why));
    const auto before = *library_.record(id);
    std::optional<CanvasApplyOutcome> outcome;
    const bool landed = library_.change(id, [&](CanvasRecord& record) {
        outcome = governed(governor, [&](CanvasExecutionGovernor* with) {
            return record.approve({proposalID, by, clock_.now()}, {id, workspaceID_}, with);
        });
        return outcome && !outcome->isRefusal();
    });
    if (!outcome) return failure(noProposal(proposalID));
    if (!landed) return CanvasChange{*std::move(outcome)};
    auto saved = writtenOrPutBack(before);
    if (!saved) return failure(saved.error());
    return CanvasChange{*std::move(outcome), *std::move(saved)};
}

CanvasCollection::Answer<void> SnapshotCanvases::reject(const std::string& id,
                                                        const std::string& proposalID) {
    const std::lock_guard lock(mutex_);
    if (auto why = refusal(id); !why.empty()) return failure(std::move(why));
    const auto before = *library_.record(id);
    if (!library_.change(id, [&](CanvasRecord& record) { return record.rejectProposal(proposalID); }))
        return failure(noProposal(proposalID));
    if (auto saved = writtenOrPutBack(before); !saved) return failure(saved.error());
    return {};
}

CanvasCollection::Answer<void> SnapshotCanvases::remove(const std::string& id) {
    const std::lock_guard lock(mutex_);
    if (!library_.remove(id)) return failure(noCanvas(id));
    ledgers_.erase(id);
    if (auto removed = written(id); !removed) {
        // Its files are where they were, so it is too.
        library_.load();
        return failure(removed.error());
    }
    sidecarFaults_.forget(id);
    return {};
}

}  // namespace tarvo
