#include "Canvas/CanvasStore.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/CanvasKeeper.hpp"
#include "Platform/FirstComeMutex.hpp"

namespace tarvo {
namespace {

template <class T>
using StoreOutcome = CanvasStore::Outcome<T>;
using Turn = std::lock_guard<FirstComeMutex>;

auto fail(CanvasStoreError::Case reason) {
    return failure(CanvasStoreError{std::move(reason)});
}

}  // namespace

struct CanvasStore::Rooms {
    Rooms(CanvasFileStore& files, const Clock& clock, Options options, Observer observer)
        : keeping(files, clock, options, std::move(observer)) {}

    StoreOutcome<std::shared_ptr<CanvasKeeper>> keeper(const CanvasAddress& address) {
        auto token = CanvasIdentifier::sanitized(address.canvasID);
        if (!token) return fail(CanvasStoreError::UnusableIdentifier{address.canvasID});
        const std::lock_guard guard(mutex);
        auto& keeper = keepers[{address.workspaceID, *std::move(token)}];
        if (!keeper) keeper = std::make_shared<CanvasKeeper>(keeping, address);
        return keeper;
    }
    /// The work's outcome, done while the canvas is held.
    template <class Work>
    auto holding(const CanvasAddress& address, Work work) -> std::invoke_result_t<Work, CanvasKeeper&> {
        const auto canvas = keeper(address);
        if (!canvas) return failure(canvas.error());
        auto outcome = [&] {
            const Turn turn((*canvas)->turn());
            return work(**canvas);
        }();
        closeOldest(**canvas);
        return outcome;
    }
    /// The same for work on what can be verified of the canvas.
    template <class Work>
    auto looking(const CanvasAddress& address, Work work)
        -> StoreOutcome<std::invoke_result_t<Work, const CanvasLoadedCanvas&>> {
        return holding(address, [&](CanvasKeeper& canvas) {
            return canvas.look().map([&](const CanvasLoadedCanvas* loaded) { return work(*loaded); });
        });
    }
    /// The same for work that changes a canvas which is free to change.
    template <class Work>
    auto changing(const CanvasAddress& address, Work work)
        -> std::invoke_result_t<Work, CanvasKeeper&, const CanvasLoadedCanvas&> {
        return holding(address,
                       [&](CanvasKeeper& canvas)
                           -> std::invoke_result_t<Work, CanvasKeeper&, const CanvasLoadedCanvas&> {
                           const auto loaded = canvas.open();
                           if (!loaded) return failure(loaded.error());
                           return work(canvas, **loaded);
                       });
    }

    void close(const std::shared_ptr<CanvasKeeper>& canvas) {
        keeping.background.cancel(canvas);
        canvas->settle();
        canvas->closeFor([] {});
    }
    /// Closes canvases, but not that one, until few enough are in memory.
    void closeOldest(const CanvasKeeper& but) {
        while (keeping.loadedCount > keeping.options.loadedCanvasLimit) {
            std::shared_ptr<CanvasKeeper> oldest;
            {
                const std::lock_guard guard(mutex);
                for (const auto& [key, each] : keepers) {
                    if (each.get() == &but || !each->isLoaded()) continue;
                    if (!oldest || each->lastUse() < oldest->lastUse()) oldest = each;
                }
            }
            if (!oldest) return;
            close(oldest);
        }
    }

    std::mutex mutex;
    // Before what works on them in the background.
    std::map<std::pair<UUID, std::string>, std::shared_ptr<CanvasKeeper>> keepers;
    CanvasKeeping keeping;
};

CanvasStore::CanvasStore(CanvasFileStore& fileStore, const Clock& clock)
    : CanvasStore(fileStore, clock, Options{}) {}

CanvasStore::CanvasStore(CanvasFileStore& fileStore, const Clock& clock, Options options, Observer observer)
    : rooms_(std::make_unique<Rooms>(fileStore, clock, options, std::move(observer))) {}

CanvasStore::~CanvasStore() = default;

// Looking

StoreOutcome<CanvasLoadResult> CanvasStore::load(const CanvasAddress& address) {
    return rooms_->holding(address, [](CanvasKeeper& canvas) { return canvas.load(); });
}

StoreOutcome<CanvasProjection> CanvasStore::projection(const CanvasAddress& address) {
    return rooms_->looking(address, [](const CanvasLoadedCanvas& canvas) { return canvas.projection; });
}

StoreOutcome<CanvasState> CanvasStore::state(const CanvasAddress& address) {
    return rooms_->looking(address, [](const CanvasLoadedCanvas& canvas) { return canvas.state(); });
}

StoreOutcome<std::vector<CanvasEvent>> CanvasStore::recentEvents(const CanvasAddress& address,
                                                                 std::size_t limit) {
    return rooms_->looking(address, [&](const CanvasLoadedCanvas& canvas) {
        const auto& ring = canvas.ring;
        std::vector<CanvasEvent> events;
        for (auto at = ring.size() - std::min(limit, ring.size()); at < ring.size(); ++at)
            events.push_back(ring[at].event);
        return events;
    });
}

// Changing

namespace {

/// Tells what was done under the key, as far as it is known: the newest events are, and of an older one its
/// number.
CanvasApplyOutcome alreadyApplied(const CanvasEventID& id, const CanvasLoadedCanvas& loaded,
                                  const CanvasOperationEnvelope& envelope) {
    CanvasActivityEntry::Change done;
    done.revision = id.seq;
    done.actor = envelope.actor;
    done.timestampMS = id.millis;
    const auto* first = loaded.retained(id.seq);
    for (const auto* event = first; event != nullptr && event->transactionID == first->transactionID &&
                                    event->idempotencyKey == first->idempotencyKey;
         event = loaded.retained(event->id.seq + 1)) {
        done.revision = event->id.seq;
        done.operationKind = first->payload.kind();
        for (auto& target : event->payload.targetIDs()) done.targetIDs.push_back(std::move(target));
    }
    return {CanvasApplyOutcome::Applied{loaded.state(), CanvasActivityEntry::of(std::move(done)), true}};
}

/// A connection by a new arrow is two events in one write, and a crash may have cut the second off. Done
/// again, it binds the arrow that is there.
bool isHalfDone(const CanvasEventID& id, const CanvasLoadedCanvas& loaded, const CanvasOperation& operation) {
    const auto* first = loaded.retained(id.seq);
    if (first == nullptr || !std::holds_alternative<CanvasOperation::ConnectElements>(operation.value) ||
        !std::holds_alternative<CanvasEventPayload::ElementsCreated>(first->payload.value) ||
        first->payload.targetIDs() !=
            std::vector{std::get<CanvasOperation::ConnectElements>(operation.value).arrowID})
        return false;
    const auto* second = loaded.retained(id.seq + 1);
    return second == nullptr || second->transactionID != first->transactionID;
}

bool changesRoles(const ProjectedTransaction& undone) {
    return std::any_of(undone.steps.begin(), undone.steps.end(), [](const CanvasUndoStep& step) {
        return std::holds_alternative<CanvasUndoStep::RestoreGrant>(step.value) ||
               std::holds_alternative<CanvasUndoStep::RestoreMetadata>(step.value);
    });
}

/// What becomes of a decision by which nothing is committed.
CanvasApplyOutcome outcomeOf(CanvasDecision decision) {
    if (auto* proposed = std::get_if<CanvasApplyOutcome::Proposed>(&decision.value))
        return {std::move(*proposed)};
    if (auto* conflict = std::get_if<CanvasApplyOutcome::Conflict>(&decision.value))
        return {std::move(*conflict)};
    return {std::move(std::get<CanvasApplyOutcome::Rejected>(decision.value))};
}

/// What names a change apart from the operation itself.
struct ChangeNames {
    std::string idempotencyKey;
    std::optional<UUID> transactionID{};
    std::optional<CanvasEventID> causationID{};
};

/// Brings the operation onto the canvas as the decision on it tells, unless its key tells that it is there.
template <class Decide>
StoreOutcome<CanvasApplyOutcome> land(CanvasKeeper& canvas, const CanvasLoadedCanvas& loaded,
                                      const CanvasOperationEnvelope& envelope, ChangeNames names,
                                      Decide decide) {
    const auto known = loaded.projection.idempotencyDecision(names.idempotencyKey, envelope.actor.id);
    if (known.duplicateOf && !isHalfDone(*known.duplicateOf, loaded, envelope.operation))
        return alreadyApplied(*known.duplicateOf, loaded, envelope);
    CanvasDecision decision = decide();
    auto* commit = std::get_if<CanvasCommit>(&decision.value);
    if (commit == nullptr) return outcomeOf(std::move(decision));
    CanvasKeeper::Append append{.events = {},
                                .actor = envelope.actor,
                                .role = loaded.state().role(envelope.actor.id),
                                .transactionID = names.transactionID ? *names.transactionID : UUID::random(),
                                .causationID = names.causationID,
                                .timestampMS = envelope.timestampMS,
                                .footprint = &commit->footprint};
    for (auto& step : CanvasEngine::commitSteps(envelope.operation, *commit)) {
        append.events.push_back(
            {std::move(step.payload), names.idempotencyKey, std::move(step.beforeImages)});
    }
    const auto landed = canvas.append(std::move(append));
    if (!landed) {
        if (const auto* event = std::get_if<CanvasStoreError::UnwritableEvent>(&landed.error().value))
            return CanvasApplyOutcome{CanvasApplyOutcome::Rejected{event->reason}};
        return failure(landed.error());
    }
    commit->entry.revision = landed->revision();
    return CanvasApplyOutcome{CanvasApplyOutcome::Applied{loaded.state(), std::move(commit->entry)}};
}

}  // namespace

StoreOutcome<CanvasApplyOutcome> CanvasStore::submit(const CanvasAddress& address,
                                                     CanvasSubmission submission) {
    return rooms_->changing(address, [&](CanvasKeeper& canvas, const CanvasLoadedCanvas& loaded) {
        const CanvasOperationEnvelope envelope{
            .operation = std::move(submission.operation),
            .actor = std::move(submission.actor),
            .expectedRevision = submission.expectedRevision,
            .baseRevision = submission.baseRevision,
            .workspaceID = submission.actorWorkspaceID,
            .reason = std::move(submission.reason),
            .timestampMS = submission.timestampMS.value_or(rooms_->keeping.clock.now())};
        ChangeNames names{std::move(submission.idempotencyKey), submission.transactionID,
                          submission.causationID};
        return land(canvas, loaded, envelope, std::move(names), [&] {
            return governed(submission.governor, [&](CanvasExecutionGovernor* governor) {
                const CanvasExecutionScope scope{address.canvasID, address.workspaceID};
                return CanvasEngine::decide(envelope, loaded.state(), scope, governor);
            });
        });
    });
}

StoreOutcome<CanvasApplyOutcome> CanvasStore::approve(const CanvasAddress& address, CanvasApproval approval) {
    return rooms_->changing(address, [&](CanvasKeeper& canvas, const CanvasLoadedCanvas& loaded) {
        auto& envelope = approval.proposal.envelope;
        // It lands now, whenever it was proposed.
        envelope.timestampMS = rooms_->keeping.clock.now();
        return land(canvas, loaded, envelope, {std::move(approval.idempotencyKey)}, [&] {
            return governed(approval.governor, [&](CanvasExecutionGovernor* governor) {
                const CanvasExecutionScope scope{address.canvasID, address.workspaceID};
                return CanvasEngine::decideApproval(approval.proposal, approval.by, loaded.state(), scope,
                                                    governor);
            });
        });
    });
}

StoreOutcome<std::size_t> CanvasStore::record(const CanvasAddress& address,
                                              std::vector<CanvasPlannedEvent> events,
                                              const CanvasActor& actor, const CanvasProvenance& provenance) {
    using Recorded = StoreOutcome<std::size_t>;
    return rooms_->changing(address, [&](CanvasKeeper& canvas, const CanvasLoadedCanvas& loaded) -> Recorded {
        std::erase_if(events, [&](const CanvasPlannedEvent& event) {
            return loaded.projection.idempotentOutcome(event.idempotencyKey, actor.id).has_value();
        });
        const auto count = events.size();
        if (count == 0) return count;
        return canvas
            .append({.events = std::move(events),
                     .actor = actor,
                     .role = CanvasRole::owner,
                     .transactionID = UUID::random(),
                     .provenance = provenance,
                     .timestampMS = rooms_->keeping.clock.now()})
            .map([&](const CanvasEventID&) { return count; });
    });
}

StoreOutcome<CanvasUndoOutcome> CanvasStore::undo(const CanvasAddress& address, CanvasUndoRequest request) {
    using Undo = CanvasUndoOutcome;
    return rooms_->changing(
        address, [&](CanvasKeeper& canvas, const CanvasLoadedCanvas& loaded) -> StoreOutcome<Undo> {
            const auto& projection = loaded.projection;
            const auto refused = [](CanvasOperationRejection::Case reason) {
                return Undo{Undo::Refused{{std::move(reason)}}};
            };
            const auto known = projection.idempotencyDecision(request.idempotencyKey, request.actor.id);
            const auto* done = known.duplicateOf ? loaded.retained(known.duplicateOf->seq) : nullptr;
            // A key that stands for something else, or for what is long past, says nothing about this undo.
            const CanvasEventPayload::Case same =
                CanvasEventPayload::TransactionUndone{request.transactionID};
            if (done != nullptr && done->payload.value == same)
                return Undo{Undo::Undone{done->id.revision(), done->id, done->transactionID}};
            if (request.actorWorkspaceID != address.workspaceID)
                return refused(CanvasOperationRejection::WorkspaceMismatch{address.workspaceID,
                                                                           request.actorWorkspaceID});
            const auto role = loaded.state().role(request.actor.id);
            if (role < CanvasRole::editor)
                return refused(CanvasOperationRejection::Unauthorized{request.actor.id, role});
            const auto* transaction = projection.transaction(request.transactionID);
            if (transaction == nullptr) return Undo{Undo::UnknownTransaction{request.transactionID}};
            if (transaction->isUndone) return Undo{Undo::AlreadyUndone{request.transactionID}};
            // Or else an editor could take back that another role was given.
            if (role < CanvasRole::owner && changesRoles(*transaction))
                return refused(CanvasOperationRejection::Unauthorized{request.actor.id, role});

            const auto own = UUID::random();
            std::vector<CanvasPlannedEvent> events;
            events.push_back(
                {{CanvasEventPayload::TransactionUndone{request.transactionID}}, request.idempotencyKey});
            return canvas
                .append({.events = std::move(events),
                         .actor = request.actor,
                         .role = role,
                         .transactionID = own,
                         .causationID = request.causationID,
                         .timestampMS = request.timestampMS.value_or(rooms_->keeping.clock.now())})
                .map([&](const CanvasEventID& event) {
                    return Undo{Undo::Undone{event.revision(), event, own}};
                });
        });
}

// Keeping the files

StoreOutcome<CanvasEventLogQuarantine> CanvasStore::applyRecovery(const CanvasAddress& address) {
    return rooms_->holding(address, [](CanvasKeeper& canvas) { return canvas.recover(); });
}

StoreOutcome<CanvasDerivationOutcome> CanvasStore::derive(const CanvasAddress& address) {
    auto loaded = load(address);
    if (!loaded) return failure(loaded.error());
    return (*rooms_->keeper(address))->derive();
}

std::vector<CanvasRepairTask> CanvasStore::pendingRepairs() const {
    return rooms_->keeping.repairs.pending();
}

void CanvasStore::flush() {
    rooms_->keeping.background.flush();
}

void CanvasStore::close(const CanvasAddress& address) {
    if (const auto canvas = rooms_->keeper(address)) rooms_->close(*canvas);
}

CanvasWrite CanvasStore::remove(const CanvasAddress& address) {
    auto& files = rooms_->keeping.fileStore;
    const auto canvas = rooms_->keeper(address);
    if (!canvas) return files.remove(address.canvasID, address.workspaceID);
    rooms_->keeping.background.cancel(*canvas);
    std::optional<CanvasWrite> removed;
    // Nothing that is being written must bring a file back.
    (*canvas)->closeFor([&] {
        removed = files.remove(address.canvasID, address.workspaceID);
        removed->wait();
    });
    return *std::move(removed);
}

}  // namespace tarvo
