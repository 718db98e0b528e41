#include "TarvoHost/SnapshotCanvases.hpp"

#include <utility>

#include "Canvas/CanvasEngine.hpp"

namespace tarvo {
namespace {

CanvasListing listingOf(const CanvasRecord& record, const UUID& workspaceID) {
    const auto& made = record.sidecar.agentProvenance;
    return {record.sidecar.id, record.sidecar.title, workspaceID, made ? made->agentName : "",
            record.sidecar.revision};
}

}  // namespace

SnapshotCanvases::SnapshotCanvases(CanvasFileStore& store, const UUID& workspaceID, const Clock& clock)
    : workspaceID_(workspaceID), clock_(clock), library_(store, workspaceID) {
    library_.load();
}

std::vector<CanvasListing> SnapshotCanvases::list() {
    const std::lock_guard lock(mutex_);
    std::vector<CanvasListing> listings;
    for (const auto& record : library_.records()) listings.push_back(listingOf(record, workspaceID_));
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
    return CanvasSight{record->sidecar.title, record->state(), record->sidecar.proposals};
}

/// Waits until the last change of the canvas is on disk.
CanvasCollection::Answer<void> SnapshotCanvases::written(const std::string& id) {
    const auto write = library_.lastWrite(id);
    const auto& result = write->get();
    if (!result) return failure("The canvas could not be saved: " + result.error().message() + ".");
    return {};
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

CanvasCollection::Answer<CanvasApplyOutcome> SnapshotCanvases::submit(const std::string& id,
                                                                      CanvasSubmission submission) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    if (record == nullptr) return failure(noCanvas(id));
    const CanvasOperationEnvelope envelope{.operation = std::move(submission.operation),
                                           .actor = std::move(submission.actor),
                                           .expectedRevision = submission.expectedRevision,
                                           .baseRevision = submission.baseRevision,
                                           .workspaceID = submission.actorWorkspaceID,
                                           .reason = std::move(submission.reason),
                                           .timestampMS = clock_.now()};
    auto& ledger = ledgers_[id];
    if (const auto done = ledger.outcome(submission.idempotencyKey, envelope.actor.id))
        return CanvasApplyOutcome{CanvasApplyOutcome::Applied{
            record->state(), CanvasActivityEntry::of({.revision = done->revision(),
                                                      .actor = envelope.actor,
                                                      .operationKind = std::string(envelope.operation.kind()),
                                                      .targetIDs = envelope.operation.targetIDs(),
                                                      .reason = envelope.reason,
                                                      .timestampMS = envelope.timestampMS,
                                                      .approvedBy = {}})}};
    auto outcome = governed(submission.governor, [&](CanvasExecutionGovernor* governor) {
        return CanvasEngine::apply(envelope, record->state(), {id, workspaceID_}, governor);
    });
    if (!library_.absorb(id, outcome, envelope.timestampMS)) return outcome;
    if (auto saved = written(id); !saved) return failure(saved.error());
    if (const auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&outcome.value))
        ledger.note(submission.idempotencyKey, envelope.actor.id,
                    {envelope.timestampMS, applied->entry.revision});
    return outcome;
}

CanvasCollection::Answer<CanvasApplyOutcome> SnapshotCanvases::approve(const std::string& id,
                                                                       const std::string& proposalID,
                                                                       const CanvasActor& by,
                                                                       CanvasGovernorDesk* governor) {
    const std::lock_guard lock(mutex_);
    if (library_.record(id) == nullptr) return failure(noCanvas(id));
    std::optional<CanvasApplyOutcome> outcome;
    const bool landed = library_.change(id, [&](CanvasRecord& record) {
        outcome = governed(governor, [&](CanvasExecutionGovernor* with) {
            return record.approve({proposalID, by, clock_.now()}, {id, workspaceID_}, with);
        });
        return outcome && !outcome->isRefusal();
    });
    if (!outcome) return failure(noProposal(proposalID));
    if (!landed) return *outcome;
    if (auto saved = written(id); !saved) return failure(saved.error());
    return *outcome;
}

CanvasCollection::Answer<void> SnapshotCanvases::reject(const std::string& id,
                                                        const std::string& proposalID) {
    const std::lock_guard lock(mutex_);
    if (library_.record(id) == nullptr) return failure(noCanvas(id));
    if (!library_.change(id, [&](CanvasRecord& record) { return record.rejectProposal(proposalID); }))
        return failure(noProposal(proposalID));
    return written(id);
}

CanvasCollection::Answer<void> SnapshotCanvases::remove(const std::string& id) {
    const std::lock_guard lock(mutex_);
    if (!library_.remove(id)) return failure(noCanvas(id));
    ledgers_.erase(id);
    if (auto removed = written(id); !removed) {
        // Its files are where they were, so it is too.
        library_.load();
        return removed;
    }
    return {};
}

}  // namespace tarvo
