#include "TarvoHost/EventLogCanvases.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/CanvasPortableDocument.hpp"
#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMigrationDiscovery.hpp"
#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

const CanvasActor maker{"tarvo.host", CanvasActorKind::system, "TARVO host"};

const std::string notChanged = "The canvas was not changed: ";

std::string blockedWords(const CanvasEventLogStop& stop) {
    return "its event log cannot be read past a damaged place, so nothing can be changed: " +
           stop.description() +
           " The person can mend it with the host stopped: tarvo canvas verify, then tarvo canvas recover.";
}

}  // namespace

EventLogCanvases::EventLogCanvases(CanvasStore& store, CanvasFileStore& files, const UUID& workspaceID,
                                   const Clock& clock)
    : store_(store), files_(files), workspaceID_(workspaceID), clock_(clock) {
    const auto journal = CanvasMigrationJournalStore{files_.root()}.read(workspaceID_);
    for (const auto& token : CanvasStoreLayout::canvasTokens(files_.root(), workspaceID_)) {
        if (journal.present() != nullptr && journal.present()->isUnfinished(token)) unfinished_.insert(token);
        auto sidecar = sidecarOf(token);
        auto id = sidecar.id;
        sidecars_.emplace(std::move(id), std::move(sidecar));
    }
    // A scene alone is a canvas too, one that has yet to move to the event log.
    const auto none = [](const std::string&) { return false; };
    for (const auto& scene : CanvasMigrationDiscovery::discover(files_, workspaceID_, none).sources) {
        if (scene.sidecarFile == CanvasMigrationSource::SidecarFile::regular) continue;
        sidecars_.try_emplace(scene.token,
                              CanvasFileStore::adoptedSidecar(scene.token, scene.file,
                                                              CanvasWorkspaceLibrary::defaultOperator()));
    }
}

/// The canvas's sidecar; one made out of its events when it has none that can be read.
CanvasSidecar EventLogCanvases::sidecarOf(const std::string& token) {
    if (auto found = files_.loadSidecar(token, workspaceID_)) return *std::move(found);
    CanvasSidecar adopted;
    adopted.id = token;
    adopted.title = token;
    if (const auto projection = store_.projection(address(token))) {
        adopted.id = projection->canvasID.value_or(token);
        adopted.title = projection->title.value_or(token);
    }
    sidecarFaults_.look(files_, adopted.id, workspaceID_);
    return adopted;
}

std::optional<CanvasSidecar> EventLogCanvases::sidecar(const std::string& id) {
    const std::lock_guard lock(sidecarMutex_);
    const auto found = sidecars_.find(id);
    return found != sidecars_.end() ? std::optional(found->second) : std::nullopt;
}

/// "The canvas "Plan"", to begin a sentence with.
std::string EventLogCanvases::named(const std::string& id) {
    return "The canvas " + quotedCanvasID(title(id).value_or(id));
}

/// Why a change of the canvas failed.
std::string EventLogCanvases::words(const std::string& id, const CanvasStoreError& error) {
    if (const auto* blocked = std::get_if<CanvasStoreError::CanvasRequiresRecovery>(&error.value))
        return notChanged + blockedWords(blocked->stop);
    // It is in the file, and its place there is told.
    if (std::holds_alternative<CanvasStoreError::FoldRefused>(error.value))
        return troubles_.note(id, named(id) + " has the change in its event log, and cannot be read with it",
                              error.message());
    return troubles_.note(id, named(id) + " could not be written, and nothing of it was changed",
                          error.message());
}

std::optional<EventLogCanvases::Hindrance> EventLogCanvases::hindrance(const CanvasLoadResult& loaded) const {
    if (unfinished_.count(CanvasIdentifier::sanitized(loaded.canvasID).value_or("")) > 0)
        return Hindrance{CanvasCondition::moveUnfinished,
                         "its move to the event log was interrupted, so nothing can be changed before the "
                         "person has finished it with the host stopped: tarvo canvas migrate."};
    if (const auto* stop = loaded.outcome.stop(); stop != nullptr)
        return Hindrance{CanvasCondition::stopped, blockedWords(*stop)};
    if (loaded.projection.upToSeq == 0)
        return Hindrance{
            CanvasCondition::noLog,
            "it has no events, as its scene was put there by hand, its log was lost or its making "
            "was interrupted. So nothing of it is shown, and nothing can be changed before the "
            "person has moved its scene into an event log with the host stopped: tarvo canvas "
            "migrate."};
    if (loaded.appendFault)
        return Hindrance{CanvasCondition::readOnly,
                         "its event log cannot be written to, so nothing can be changed before the person "
                         "has seen to it; tarvo status tells them the reason.",
                         "its event log cannot be written to, so nothing can be changed: " +
                             loaded.appendFault->message() + ". The next change tries again."};
    return std::nullopt;
}

/// Why nothing can be done to the canvas; empty when something can, or may: a log that could not be written
/// to is tried again.
std::string EventLogCanvases::refusal(const std::string& id) {
    const auto known = sidecar(id);
    if (!known) return noCanvas(id);
    const auto loaded = store_.load(address(id));
    if (!loaded) return unreadable(known->title);
    const auto why = hindrance(*loaded);
    return why && why->condition != CanvasCondition::readOnly ? notChanged + why->words : "";
}

CanvasListing EventLogCanvases::listing(const CanvasSidecar& sidecar) {
    const auto& made = sidecar.agentProvenance;
    CanvasListing listing{sidecar.id, sidecar.title, workspaceID_, made ? made->agentName : "", 0};
    const auto loaded = store_.load(address(sidecar.id));
    if (!loaded) {
        listing.trouble = "it cannot be read, and is left as it is: " + loaded.error().message() +
                          ". Stop the host, and look with tarvo canvas verify " +
                          quotedCanvasID(sidecar.title) + ".";
        listing.condition = CanvasCondition::unreadable;
        listing.revision = sidecar.revision;
        return listing;
    }
    listing.revision = loaded->projection.upToSeq;
    if (auto why = hindrance(*loaded)) {
        listing.trouble = std::move(why->detail.empty() ? why->words : why->detail);
        listing.condition = why->condition;
    }
    tellSidecar(listing);
    return listing;
}

std::vector<CanvasListing> EventLogCanvases::list() {
    const std::shared_lock existence(existence_);
    std::vector<CanvasSidecar> known;
    {
        const std::lock_guard lock(sidecarMutex_);
        for (const auto& [id, sidecar] : sidecars_) known.push_back(sidecar);
    }
    std::vector<CanvasListing> listings;
    for (const auto& each : known) listings.push_back(listing(each));
    return listings;
}

std::map<std::string, std::string> EventLogCanvases::titles() {
    const std::lock_guard lock(sidecarMutex_);
    std::map<std::string, std::string> titles;
    for (const auto& [id, sidecar] : sidecars_) titles[id] = sidecar.title;
    return titles;
}

std::optional<std::string> EventLogCanvases::title(const std::string& id) {
    const auto known = sidecar(id);
    return known ? std::optional(known->title) : std::nullopt;
}

std::optional<AgentSurfaceProvenance> EventLogCanvases::provenance(const std::string& id) {
    const auto known = sidecar(id);
    return known ? known->agentProvenance : std::nullopt;
}

CanvasCollection::Answer<CanvasSight> EventLogCanvases::read(const std::string& id) {
    const std::shared_lock existence(existence_);
    const auto known = sidecar(id);
    if (!known) return failure(noCanvas(id));
    const auto loaded = store_.load(address(id));
    auto state = store_.state(address(id));
    if (!loaded || !state) return failure(unreadable(known->title));
    const auto why = hindrance(*loaded);
    return CanvasSight{known->title, *std::move(state), known->proposals, why ? why->words : "",
                       sidecarFaults_.words(id)};
}

CanvasCollection::Answer<CanvasSight> EventLogCanvases::readPicture(const std::string& id) {
    auto sight = read(id);
    const auto scene = files_.sceneURL(id, workspaceID_);
    auto file = sight && scene ? CanvasPortableDocument::present(*scene) : std::nullopt;
    if (!file) return sight;
    sight->state.document.appState = std::move(file->appState);
    sight->state.document.files = std::move(file->files);
    return sight;
}

CanvasCollection::Answer<std::string> EventLogCanvases::create(CanvasMaking canvas) {
    const std::unique_lock existence(existence_);
    const auto owner = CanvasWorkspaceLibrary::defaultOperator();
    auto record = CanvasRecord::create({.id = UUID::random().text(),
                                        .title = isBlank(canvas.title)
                                                     ? std::string(CanvasWorkspaceLibrary::untitledTitle)
                                                     : std::move(canvas.title),
                                        .owner = owner,
                                        .createdAtMS = clock_.now(),
                                        .agentProvenance = std::move(canvas.provenance)});
    auto& sidecar = record.sidecar;
    sidecar.grants.insert(canvas.grants.begin(), canvas.grants.end());
    sidecar.defaultRole = canvas.defaultRole;
    std::vector<CanvasPlannedEvent> events;
    events.push_back({{CanvasEventPayload::MetadataChanged{sidecar.title, sidecar.defaultRole}}, {}});
    for (const auto& [actorID, role] : sidecar.grants)
        events.push_back({{CanvasEventPayload::RoleAssigned{actorID, role}}, {}});
    const auto id = sidecar.id;
    // The sidecar first: without events the canvas is one that nobody may change yet; without a sidecar its
    // maker would be lost.
    const auto write = files_.save(record, workspaceID_);
    const auto failed = [&](const std::string& reason) {
        return failure(troubles_.note(
            CanvasTroubles::ofWorkspace,
            "The canvas " + quotedCanvasID(sidecar.title) + " could not be made: it cannot be saved",
            reason));
    };
    if (const auto& saved = write.get(); !saved) return failed(saved.error().message());
    const auto recorded = store_.record(address(id), std::move(events), maker, {});
    if (!recorded) {
        store_.remove(address(id)).wait();
        return failed(recorded.error().message());
    }
    troubles_.settle(id);
    const std::lock_guard lock(sidecarMutex_);
    sidecars_.emplace(id, std::move(sidecar));
    return id;
}

CanvasCollection::Answer<std::string> EventLogCanvases::changeSidecar(
    const std::string& id, const std::function<bool(CanvasSidecar&)>& by) {
    const std::lock_guard writing(sidecarWriting_);
    auto changed = sidecar(id);
    if (!changed || !by(*changed)) return "";
    const auto write = files_.saveSidecar(*changed, workspaceID_);
    const auto& saved = write.get();
    if (!saved) return failure(saved.error().message());
    troubles_.settle(id);
    {
        const std::lock_guard lock(sidecarMutex_);
        sidecars_.insert_or_assign(id, *std::move(changed));
    }
    return sidecarFaults_.written(id, *saved);
}

/// Notes an applied change in the canvas's history, and what else it does to the sidecar; gives what went
/// wrong with that. The change stands either way: its events are in the log.
std::string EventLogCanvases::note(const CanvasActivityEntry& entry, const std::string& id,
                                   const std::function<void(CanvasSidecar&)>& besides) {
    const auto noted = changeSidecar(id, [&](CanvasSidecar& changed) {
        besides(changed);
        const auto isSame = [&](const CanvasActivityEntry& each) { return each.id == entry.id; };
        if (std::none_of(changed.activity.begin(), changed.activity.end(), isSame)) changed.note(entry);
        changed.revision = std::max(changed.revision, entry.revision);
        changed.updatedAtMS = std::max(changed.updatedAtMS, entry.timestampMS);
        return true;
    });
    if (noted) return *noted;
    return troubles_.note(id,
                          "The change of " + quotedCanvasID(title(id).value_or(id)) +
                              " is made and kept, but not told in the canvas's history with its reason",
                          noted.error());
}

CanvasCollection::Answer<CanvasChange> EventLogCanvases::submit(const std::string& id,
                                                                CanvasSubmission submission) {
    const std::shared_lock existence(existence_);
    if (auto why = refusal(id); !why.empty()) return failure(std::move(why));
    auto outcome = store_.submit(address(id), std::move(submission));
    if (!outcome) return failure(words(id, outcome.error()));
    CanvasChange change{*std::move(outcome)};
    if (const auto* proposed = std::get_if<CanvasApplyOutcome::Proposed>(&change.outcome.value)) {
        bool hasRoom = true;
        auto kept = changeSidecar(id, [&](CanvasSidecar& changed) {
            hasRoom = changed.note(proposed->proposal);
            return hasRoom;
        });
        if (!kept)
            return failure(troubles_.note(
                id, named(id) + " could not be saved, so the change does not wait for anyone", kept.error()));
        if (!hasRoom) return failure(tooManyProposals(title(id).value_or(id)));
        change.trouble = *std::move(kept);
    }
    if (auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&change.outcome.value)) {
        if (applied->wasDoneBefore) {
            recall(applied->entry, id);
        } else {
            change.trouble = note(applied->entry, id, [](CanvasSidecar&) {});
        }
    }
    return change;
}

/// What the history tells of a change of which the log does not any more.
void EventLogCanvases::recall(CanvasActivityEntry& done, const std::string& id) {
    const auto known = sidecar(id);
    if (!done.operationKind.empty() || !known) return;
    for (const auto& entry : known->activity) {
        if (entry.revision == done.revision && entry.actorID == done.actorID) done = entry;
    }
}

CanvasCollection::Answer<CanvasChange> EventLogCanvases::approve(const std::string& id,
                                                                 const std::string& proposalID,
                                                                 const CanvasActor& by,
                                                                 CanvasGovernorDesk* governor) {
    const std::shared_lock existence(existence_);
    if (auto why = refusal(id); !why.empty()) return failure(std::move(why));
    const auto known = sidecar(id);
    const auto* proposal = known ? known->proposal(proposalID) : nullptr;
    if (proposal == nullptr) return failure(noProposal(proposalID));
    // Its key makes an approval that is repeated after a crash one change.
    auto outcome =
        store_.approve(address(id), {.proposal = *proposal,
                                     .by = by,
                                     .governor = governor,
                                     .idempotencyKey = std::string(approvalKeyPrefix) + proposalID});
    if (!outcome) return failure(words(id, outcome.error()));
    CanvasChange change{*std::move(outcome)};
    if (auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&change.outcome.value)) {
        if (std::exchange(applied->wasDoneBefore, false)) {
            // It landed, and what was to follow did not: that follows now.
            const auto& envelope = proposal->envelope;
            applied->entry = CanvasActivityEntry::of({.revision = applied->entry.revision,
                                                      .actor = envelope.actor,
                                                      .operationKind = std::string(envelope.operation.kind()),
                                                      .targetIDs = envelope.operation.targetIDs(),
                                                      .reason = envelope.reason,
                                                      .timestampMS = applied->entry.timestampMS,
                                                      .approvedBy = by.displayName});
        }
        change.trouble = note(applied->entry, id, [&](CanvasSidecar& changed) {
            std::erase_if(changed.proposals, [&](const auto& each) { return each.id == proposalID; });
        });
        const auto now = sidecar(id);
        if (now && now->proposal(proposalID) != nullptr)
            change.trouble +=
                " The proposal stays on the list until it is approved once more, which draws nothing.";
    }
    return change;
}

CanvasCollection::Answer<void> EventLogCanvases::reject(const std::string& id,
                                                        const std::string& proposalID) {
    const std::shared_lock existence(existence_);
    if (!sidecar(id)) return failure(noCanvas(id));
    bool wasThere = false;
    auto kept = changeSidecar(id, [&](CanvasSidecar& changed) {
        wasThere =
            std::erase_if(changed.proposals, [&](const auto& each) { return each.id == proposalID; }) > 0;
        return wasThere;
    });
    if (!kept)
        return failure(
            troubles_.note(id, named(id) + " could not be saved, so the proposal still waits", kept.error()));
    if (!wasThere) return failure(noProposal(proposalID));
    return {};
}

CanvasCollection::Answer<void> EventLogCanvases::remove(const std::string& id) {
    const std::unique_lock existence(existence_);
    const auto known = sidecar(id);
    if (!known) return failure(noCanvas(id));
    if (!store_.load(address(id))) return failure(unreadable(known->title));
    const auto write = store_.remove(address(id));
    if (const auto& removed = write.get(); !removed)
        return failure(
            troubles_.note(id, named(id) + " could not be put into the trash", removed.error().message()));
    troubles_.settle(id);
    const std::lock_guard lock(sidecarMutex_);
    sidecars_.erase(id);
    sidecarFaults_.forget(id);
    return {};
}

}  // namespace tarvo
