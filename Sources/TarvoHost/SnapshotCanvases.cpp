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
    for (const auto& record : library_.records()) {
        // Only a fresh one, which tells nothing yet, stands in for one that cannot be read.
        const auto& sidecar = record.sidecar;
        if (sidecar.revision == 0 && sidecar.activity.empty())
            sidecarFaults_.look(store, sidecar.id, workspaceID);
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
        if (auto why = lockedWords(sidecar.id); !why.empty()) {
            listing.trouble = std::move(why) + " (" + engineTrouble_ + ")";
            listing.condition = CanvasCondition::logUnused;
        }
        tellSidecar(listing);
        listings.push_back(std::move(listing));
    }
    for (const auto& [sidecar, trouble] : library_.unreadable()) {
        const auto& made = sidecar.agentProvenance;
        listings.push_back(
            {sidecar.id, sidecar.title, workspaceID_, made ? made->agentName : "", sidecar.revision,
             "it cannot be read, and is left as it is: " + trouble +
                 ". Stop the host, and look with tarvo canvas verify " + quotedCanvasID(sidecar.title) + ".",
             CanvasCondition::unreadable});
    }
    return listings;
}

std::map<std::string, std::string> SnapshotCanvases::titles() {
    const std::lock_guard lock(mutex_);
    std::map<std::string, std::string> titles;
    for (const auto& record : library_.records()) titles[record.sidecar.id] = record.sidecar.title;
    for (const auto& scene : library_.unreadable()) titles[scene.sidecar.id] = scene.sidecar.title;
    return titles;
}

std::optional<std::string> SnapshotCanvases::title(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    if (record != nullptr) return record->sidecar.title;
    const auto* scene = unreadableScene(id);
    return scene != nullptr ? std::optional(scene->sidecar.title) : std::nullopt;
}

std::optional<AgentSurfaceProvenance> SnapshotCanvases::provenance(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    if (record != nullptr) return record->sidecar.agentProvenance;
    const auto* scene = unreadableScene(id);
    return scene != nullptr ? scene->sidecar.agentProvenance : std::nullopt;
}

CanvasCollection::Answer<CanvasSight> SnapshotCanvases::read(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto* record = library_.record(id);
    if (record == nullptr) return failure(absence(id));
    return CanvasSight{record->sidecar.title, record->state(), record->sidecar.proposals, lockedWords(id),
                       sidecarFaults_.words(id)};
}

/// Waits until the last change of the canvas is on disk; gives what to tell of it, empty mostly.
Result<std::string, CanvasWriteFailure> SnapshotCanvases::written(const std::string& id) {
    const auto write = library_.lastWrite(id);
    const auto& result = write->get();
    if (!result) return failure(result.error());
    troubles_.settle(id);
    return sidecarFaults_.written(id, *result);
}

/// The scene of the canvas when it cannot be read, else a null pointer.
const CanvasUnreadableScene* SnapshotCanvases::unreadableScene(const std::string& id) const {
    for (const auto& scene : library_.unreadable()) {
        if (scene.sidecar.id == id) return &scene;
    }
    return nullptr;
}

/// Why there is no canvas to work on.
std::string SnapshotCanvases::absence(const std::string& id) const {
    const auto* scene = unreadableScene(id);
    return scene != nullptr ? unreadable(scene->sidecar.title) : noCanvas(id);
}

CanvasCollection::Answer<std::string> SnapshotCanvases::create(CanvasMaking canvas) {
    const std::lock_guard lock(mutex_);
    auto id = library_.create({.title = std::move(canvas.title),
                               .agentProvenance = std::move(canvas.provenance),
                               .grants = std::move(canvas.grants),
                               .defaultRole = canvas.defaultRole},
                              clock_.now());
    if (auto saved = written(id); !saved) {
        const auto name = quotedCanvasID(library_.record(id)->sidecar.title);
        library_.remove(id);
        return failure(troubles_.note(CanvasTroubles::ofWorkspace,
                                      "The canvas " + name + " could not be made: it cannot be saved",
                                      saved.error().message()));
    }
    return id;
}

/// The same; what could not be saved is taken back, in memory and as far as possible on disk.
CanvasCollection::Answer<std::string> SnapshotCanvases::writtenOrPutBack(const CanvasRecord& before) {
    const auto& id = before.sidecar.id;
    auto saved = written(id);
    if (saved) return *std::move(saved);
    library_.change(id, [&](CanvasRecord& record) {
        record = before;
        return true;
    });
    library_.lastWrite(id)->wait();
    return failure(troubles_.note(id,
                                  "The canvas " + quotedCanvasID(before.sidecar.title) +
                                      " could not be saved, and nothing of it was changed",
                                  saved.error().message()));
}

/// Why the canvas must not be changed, empty when it may.
std::string SnapshotCanvases::lockedWords(const std::string& id) const {
    if (locked_.count(CanvasIdentifier::sanitized(id).value_or("")) == 0) return "";
    return "its workspace's choice of storage engine is not understood, so nobody knows whether the event "
           "log or the scene file counts, and nothing can be changed. The person can put the file "
           ".canvas-engine.json right, or use the build that wrote it, and start the host again; tarvo "
           "status "
           "tells them what is wrong with it.";
}

std::string SnapshotCanvases::refusal(const std::string& id) const {
    if (library_.record(id) == nullptr) return absence(id);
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
    const auto* record = library_.record(id);
    if (record == nullptr) return failure(absence(id));
    const auto name = quotedCanvasID(record->sidecar.title);
    library_.remove(id);
    ledgers_.erase(id);
    if (auto removed = written(id); !removed) {
        // Its files are where they were, so it is too.
        library_.load();
        return failure(troubles_.note(id, "The canvas " + name + " could not be put into the trash",
                                      removed.error().message()));
    }
    sidecarFaults_.forget(id);
    return {};
}

}  // namespace tarvo
