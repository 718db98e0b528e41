#include "Canvas/CanvasStore.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "Canvas/CanvasCompaction.hpp"
#include "Canvas/CanvasDerivationSchedule.hpp"
#include "Canvas/CanvasEventFootprint.hpp"
#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/CanvasLoadedCanvas.hpp"
#include "Canvas/CanvasPortableDocument.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "Platform/FirstComeMutex.hpp"

namespace tarvo {
namespace {

template <class T>
using Outcome = CanvasStore::Outcome<T>;

const CanvasActor compactor{"tarvo.canvas-store", CanvasActorKind::system, "snapshot store"};

auto fail(CanvasStoreError::Case reason) {
    return failure(CanvasStoreError{std::move(reason)});
}

/// A canvas whose log stopped: what could be verified, and nothing more happens to it.
struct BlockedCanvas {
    CanvasEventLogStop stop;
    CanvasLoadedCanvas verified;
    CanvasLoadResult load;
};

struct OpenCanvas {
    CanvasLoadedCanvas loaded;
    CanvasLoadResult load;
    /// A compaction that failed is not tried again before the log has grown to this.
    std::uint64_t nextCompactionAtBytes = 0;
};

/// One canvas's place in the store. It stays for good, so that all who want the canvas meet at one lock.
struct HeldCanvas {
    explicit HeldCanvas(const CanvasAddress& address)
        : canvasID(address.canvasID), workspaceID(address.workspaceID) {}

    const std::string canvasID;
    const UUID workspaceID;
    /// Held for every look at the state below.
    FirstComeMutex turn;
    std::variant<std::monostate, OpenCanvas, BlockedCanvas> state;
    /// Held while the portable file is written; taken before the turn.
    std::mutex derivation;
};

using Turn = std::lock_guard<FirstComeMutex>;

/// What a submission, a migration or an undo appends, with what all its events have in common.
struct Append {
    std::vector<CanvasPlannedEvent> events;
    const CanvasActor& actor;
    CanvasRole role = CanvasRole::owner;
    UUID transactionID;
    std::optional<CanvasEventID> causationID{};
    CanvasProvenance provenance{};
    Milliseconds timestampMS{};
    /// What an operation touched; absent when the events themselves must tell.
    const CanvasFootprint* footprint = nullptr;
};

}  // namespace

struct CanvasStore::Rooms {
    Rooms(CanvasFileStore& files, const Clock& time, Options with, Observer told)
        : fileStore(files),
          clock(time),
          options(with),
          observer(std::move(told)),
          writer(files.root()),
          reader{files.root()},
          derivations(options.derivationDelay, [this](HeldCanvas& canvas) { derive(canvas); }) {}

    Outcome<std::shared_ptr<HeldCanvas>> hold(const CanvasAddress& address);
    Outcome<OpenCanvas*> open(const std::shared_ptr<HeldCanvas>& canvas);
    Outcome<CanvasLoadResult> load(const std::shared_ptr<HeldCanvas>& canvas);
    Outcome<CanvasLoadResult> loadFresh(const std::shared_ptr<HeldCanvas>& canvas);
    void forget(HeldCanvas& canvas);

    Outcome<CanvasApplyOutcome> land(const std::shared_ptr<HeldCanvas>& canvas, OpenCanvas& open,
                                     const CanvasOperationEnvelope& envelope, const CanvasDecision& decision,
                                     const std::string& idempotencyKey, std::optional<UUID> transactionID,
                                     std::optional<CanvasEventID> causationID);
    Outcome<CanvasEventID> append(const std::shared_ptr<HeldCanvas>& canvas, OpenCanvas& open, Append append);
    void compact(HeldCanvas& canvas, OpenCanvas& open, std::uint64_t logByteLength);
    Outcome<void> putLogAway(HeldCanvas& canvas, OpenCanvas& open);

    void deriveSoon(const std::shared_ptr<HeldCanvas>& canvas) {
        if (options.derivesByItself) derivations.schedule(canvas);
    }
    CanvasDerivationOutcome derive(HeldCanvas& canvas);
    void raise(const HeldCanvas& canvas, CanvasRepairTask::Kind kind);

    [[nodiscard]] CanvasLoadedCanvas::RingLimits ringLimits() const {
        return {options.recentEventCap, options.recentEventByteBudget};
    }

    CanvasFileStore& fileStore;
    const Clock& clock;
    const Options options;
    const Observer observer;
    CanvasEventWriter writer;
    const CanvasEventLogReader reader;

    std::mutex mutex;
    std::map<std::pair<UUID, std::string>, std::shared_ptr<HeldCanvas>> canvases;

    mutable std::mutex repairMutex;
    std::deque<CanvasRepairTask> repairs;

    // The last: its thread works on all of the above.
    CanvasDerivationSchedule<HeldCanvas> derivations;
};

CanvasStore::CanvasStore(CanvasFileStore& fileStore, const Clock& clock)
    : CanvasStore(fileStore, clock, Options{}) {}

CanvasStore::CanvasStore(CanvasFileStore& fileStore, const Clock& clock, Options options, Observer observer)
    : rooms_(std::make_unique<Rooms>(fileStore, clock, options, std::move(observer))) {}

CanvasStore::~CanvasStore() = default;

// Loading

Outcome<std::shared_ptr<HeldCanvas>> CanvasStore::Rooms::hold(const CanvasAddress& address) {
    auto token = CanvasIdentifier::sanitized(address.canvasID);
    if (!token) return fail(CanvasStoreError::UnusableIdentifier{address.canvasID});
    const std::lock_guard guard(mutex);
    auto& place = canvases[{address.workspaceID, *std::move(token)}];
    if (!place) place = std::make_shared<HeldCanvas>(address);
    return place;
}

Outcome<CanvasLoadResult> CanvasStore::Rooms::load(const std::shared_ptr<HeldCanvas>& canvas) {
    auto known = std::visit(
        overloaded{[](const std::monostate&) -> std::optional<CanvasLoadResult> { return std::nullopt; },
                   [](const OpenCanvas& open) -> std::optional<CanvasLoadResult> {
                       auto result = open.load;
                       result.projection = open.loaded.projection;
                       return result;
                   },
                   [](const BlockedCanvas& blocked) -> std::optional<CanvasLoadResult> {
                       auto result = blocked.load;
                       result.projection = blocked.verified.projection;
                       return result;
                   }},
        canvas->state);
    if (!known) return loadFresh(canvas);
    known->wasAlreadyLoaded = true;
    return *std::move(known);
}

Outcome<CanvasLoadResult> CanvasStore::Rooms::loadFresh(const std::shared_ptr<HeldCanvas>& canvas) {
    CanvasLoadedCanvas loaded;
    const auto limits = ringLimits();
    auto history = CanvasHistory::read(
        reader, canvas->canvasID, canvas->workspaceID,
        [&](CanvasEvent&& event, std::size_t bytes) { loaded.retain(std::move(event), bytes, limits); });
    if (!history) return failure(history.error());
    loaded.projection = std::move(history->projection);
    loaded.head = history->head;
    loaded.firstSeqInCurrentLog = history->firstSeqInCurrentLog;
    loaded.rememberRing();
    loaded.refreshState();

    CanvasLoadResult result{canvas->canvasID,        canvas->workspaceID,         loaded.projection,
                            history->outcome,        history->replayedEventCount, history->skippedEventCount,
                            history->snapshotUpToSeq};
    auto kept = result;
    kept.projection = {};
    if (const auto* stop = result.outcome.stop(); stop != nullptr) {
        // The writer stays away: it would cut off a torn tail that belongs into quarantine.
        raise(*canvas, CanvasRepairTask::LogStopped{*stop});
        canvas->state = BlockedCanvas{*stop, std::move(loaded), std::move(kept)};
        return result;
    }
    const auto upToSeq = loaded.projection.upToSeq;
    if (history->isLogBehindSnapshot) {
        const auto last = history->outcome.lastVerifiedSeq().value_or(loaded.firstSeqInCurrentLog);
        auto moved = CanvasCompaction::rotateLog(reader.root, canvas->canvasID, canvas->workspaceID,
                                                 loaded.firstSeqInCurrentLog, last);
        if (!moved) return fail(moved.error());
        loaded.firstSeqInCurrentLog = upToSeq + 1;
    }
    const auto opened = writer.open(canvas->canvasID, canvas->workspaceID,
                                    upToSeq > 0 ? std::optional(upToSeq) : std::nullopt);
    if (!opened) return fail(opened.error());
    canvas->state = OpenCanvas{std::move(loaded), std::move(kept)};
    if (upToSeq > 0) deriveSoon(canvas);
    return result;
}

/// The canvas, loaded and free to change; its turn must be held.
Outcome<OpenCanvas*> CanvasStore::Rooms::open(const std::shared_ptr<HeldCanvas>& canvas) {
    if (std::holds_alternative<std::monostate>(canvas->state)) {
        if (auto loaded = loadFresh(canvas); !loaded) return failure(loaded.error());
    }
    if (const auto* blocked = std::get_if<BlockedCanvas>(&canvas->state))
        return fail(CanvasStoreError::CanvasRequiresRecovery{blocked->stop});
    return &std::get<OpenCanvas>(canvas->state);
}

void CanvasStore::Rooms::forget(HeldCanvas& canvas) {
    writer.close(canvas.canvasID, canvas.workspaceID);
    canvas.state = std::monostate{};
}

Outcome<CanvasLoadResult> CanvasStore::load(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    return rooms_->load(*canvas);
}

Outcome<CanvasProjection> CanvasStore::projection(const CanvasAddress& address) {
    auto loaded = load(address);
    if (!loaded) return failure(loaded.error());
    return std::move(loaded->projection);
}

Outcome<CanvasState> CanvasStore::state(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    if (auto loaded = rooms_->load(*canvas); !loaded) return failure(loaded.error());
    if (const auto* blocked = std::get_if<BlockedCanvas>(&(*canvas)->state)) return blocked->verified.state();
    return std::get<OpenCanvas>((*canvas)->state).loaded.state();
}

Outcome<std::vector<CanvasEvent>> CanvasStore::recentEvents(const CanvasAddress& address, std::size_t limit) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    if (auto loaded = rooms_->load(*canvas); !loaded) return failure(loaded.error());
    const auto* blocked = std::get_if<BlockedCanvas>(&(*canvas)->state);
    const auto& ring =
        blocked != nullptr ? blocked->verified.ring : std::get<OpenCanvas>((*canvas)->state).loaded.ring;
    std::vector<CanvasEvent> events;
    for (auto at = ring.size() - std::min(limit, ring.size()); at < ring.size(); ++at)
        events.push_back(ring[at].event);
    return events;
}

// Changing

namespace {

/// The last event of the transaction that the event belongs to: what the canvas's revision was once it was
/// done.
std::int64_t revisionAfter(const CanvasEventID& event, const CanvasProjection& projection) {
    for (auto at = projection.transactions.size(); at-- > 0;) {
        const auto& transaction = projection.transactions[at];
        if (transaction.firstSeq <= event.seq && event.seq <= transaction.lastSeq) return transaction.lastSeq;
    }
    return event.seq;
}

CanvasApplyOutcome alreadyApplied(const CanvasEventID& event, const CanvasLoadedCanvas& loaded,
                                  const CanvasOperationEnvelope& envelope) {
    return {CanvasApplyOutcome::Applied{
        loaded.state(), CanvasActivityEntry::of({.revision = revisionAfter(event, loaded.projection),
                                                 .actor = envelope.actor,
                                                 .operationKind = std::string(envelope.operation.kind()),
                                                 .targetIDs = envelope.operation.targetIDs(),
                                                 .reason = envelope.reason,
                                                 .timestampMS = envelope.timestampMS,
                                                 .approvedBy = {}})}};
}

}  // namespace

Outcome<CanvasApplyOutcome> CanvasStore::submit(const CanvasAddress& address, CanvasSubmission submission) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    const auto open = rooms_->open(*canvas);
    if (!open) return failure(open.error());
    auto& loaded = (*open)->loaded;
    const CanvasOperationEnvelope envelope{
        .operation = std::move(submission.operation),
        .actor = std::move(submission.actor),
        .expectedRevision = submission.expectedRevision,
        .baseRevision = submission.baseRevision,
        .workspaceID = submission.actorWorkspaceID,
        .reason = std::move(submission.reason),
        .timestampMS = submission.timestampMS ? *submission.timestampMS : rooms_->clock.now()};
    const auto known = loaded.projection.idempotencyDecision(submission.idempotencyKey, envelope.actor.id);
    if (known.duplicateOf) return alreadyApplied(*known.duplicateOf, loaded, envelope);
    const CanvasExecutionScope scope{address.canvasID, address.workspaceID};
    const auto decision = governed(submission.governor, [&](CanvasExecutionGovernor* governor) {
        return CanvasEngine::decide(envelope, loaded.state(), scope, governor);
    });
    return rooms_->land(*canvas, **open, envelope, decision, submission.idempotencyKey,
                        submission.transactionID, submission.causationID);
}

Outcome<CanvasApplyOutcome> CanvasStore::approve(const CanvasAddress& address, CanvasApproval approval) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    const auto open = rooms_->open(*canvas);
    if (!open) return failure(open.error());
    auto& loaded = (*open)->loaded;
    auto envelope = approval.proposal.envelope;
    const auto known = loaded.projection.idempotencyDecision(approval.idempotencyKey, envelope.actor.id);
    if (known.duplicateOf) return alreadyApplied(*known.duplicateOf, loaded, envelope);
    const CanvasExecutionScope scope{address.canvasID, address.workspaceID};
    const auto decision = governed(approval.governor, [&](CanvasExecutionGovernor* governor) {
        return CanvasEngine::decideApproval(approval.proposal, approval.by, loaded.state(), scope, governor);
    });
    envelope.timestampMS = rooms_->clock.now();
    return rooms_->land(*canvas, **open, envelope, decision, approval.idempotencyKey, {}, {});
}

Outcome<CanvasApplyOutcome> CanvasStore::Rooms::land(
    const std::shared_ptr<HeldCanvas>& canvas, OpenCanvas& open, const CanvasOperationEnvelope& envelope,
    const CanvasDecision& decision, const std::string& idempotencyKey, std::optional<UUID> transactionID,
    std::optional<CanvasEventID> causationID) {
    const auto* commit = std::get_if<CanvasCommit>(&decision.value);
    if (commit == nullptr) {
        return std::visit(overloaded{[](const CanvasCommit&) { return CanvasApplyOutcome{}; },
                                     [](const auto& refused) { return CanvasApplyOutcome{refused}; }},
                          decision.value);
    }
    Append events{.events = {},
                  .actor = envelope.actor,
                  .role = open.loaded.state().role(envelope.actor.id),
                  .transactionID = transactionID ? *transactionID : UUID::random(),
                  .causationID = causationID,
                  .timestampMS = envelope.timestampMS,
                  .footprint = &commit->footprint};
    for (auto& step : CanvasEngine::commitSteps(envelope.operation, *commit)) {
        events.events.push_back({std::move(step.payload), idempotencyKey, std::move(step.beforeImages)});
    }
    auto landed = append(canvas, open, std::move(events));
    if (!landed) {
        if (const auto* event = std::get_if<CanvasStoreError::UnwritableEvent>(&landed.error().value))
            return CanvasApplyOutcome{CanvasApplyOutcome::Rejected{event->reason}};
        return failure(landed.error());
    }
    auto entry = commit->entry;
    entry.revision = landed->revision();
    return CanvasApplyOutcome{CanvasApplyOutcome::Applied{open.loaded.state(), std::move(entry)}};
}

/// Puts the events behind the head: into the file first, then into memory; gives the last of them. Nothing
/// changes on failure.
Outcome<CanvasEventID> CanvasStore::Rooms::append(const std::shared_ptr<HeldCanvas>& canvas, OpenCanvas& open,
                                                  Append append) {
    auto& loaded = open.loaded;
    std::vector<CanvasEvent> events;
    std::vector<CanvasEventLine> lines;
    events.reserve(append.events.size());
    lines.reserve(append.events.size());
    auto head = loaded.head;
    // Under whichever id the canvas is called by, its events go on under the one that they began with.
    const auto& canvasID = loaded.projection.canvasID ? *loaded.projection.canvasID : canvas->canvasID;
    for (auto& planned : append.events) {
        const CanvasEventID id{append.timestampMS,
                               loaded.projection.upToSeq + 1 + static_cast<std::int64_t>(events.size())};
        CanvasEvent event{.id = id,
                          .canvasID = canvasID,
                          .workspaceID = canvas->workspaceID,
                          .actor = append.actor,
                          .roleAtTimeOfAction = append.role,
                          .transactionID = append.transactionID,
                          .idempotencyKey = std::move(planned.idempotencyKey),
                          .causationID = append.causationID,
                          .parentEventID = head,
                          .provenance = append.provenance,
                          .timestampMS = append.timestampMS,
                          .beforeImages = std::move(planned.beforeImages),
                          .payload = std::move(planned.payload)};
        auto line = CanvasEventLine::encoding(event);
        if (!line)
            return fail(CanvasStoreError::UnwritableEvent{
                {CanvasOperationRejection::UnencodableOperation{std::string(event.payload.kind())}}});
        // A longer line could be written, but never be read back.
        if (line->bytes.size() > CanvasEventLog::defaultMaxLineByteCount)
            return fail(CanvasStoreError::UnwritableEvent{{CanvasOperationRejection::PayloadTooLarge{
                static_cast<std::int64_t>(CanvasEventLog::defaultMaxLineByteCount),
                static_cast<std::int64_t>(line->bytes.size())}}});
        lines.push_back(*std::move(line));
        events.push_back(std::move(event));
        head = id;
    }
    const auto position = writer.append(lines, canvas->canvasID, canvas->workspaceID);
    if (!position) return fail(position.error());

    loaded.releaseState();
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& event = events[i];
        if (auto folded = CanvasReducer::applyRecordingIdempotency(event, loaded.projection); !folded) {
            // What the file holds and what memory holds have parted: the file is right.
            forget(*canvas);
            return fail(CanvasStoreError::FoldRefused{folded.error(), event.id.seq});
        }
        loaded.head = event.id;
        auto footprint = append.footprint != nullptr ? std::optional(*append.footprint)
                                                     : footprintOf(event, loaded.projection);
        if (footprint) loaded.remember(event.id.seq, event.actor.id, *std::move(footprint));
        loaded.retain(std::move(event), lines[i].bytes.size(), ringLimits());
    }
    loaded.refreshState();
    const auto last = *loaded.head;
    if (position->byteLength > std::max(options.compactionThresholdBytes, open.nextCompactionAtBytes))
        compact(*canvas, open, position->byteLength);
    if (observer)
        observer({canvas->canvasID, canvas->workspaceID, loaded.projection.upToSeq, loaded.projection});
    deriveSoon(canvas);
    return last;
}

Outcome<std::size_t> CanvasStore::record(const CanvasAddress& address, std::vector<CanvasPlannedEvent> events,
                                         const CanvasActor& actor, const CanvasProvenance& provenance) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    const auto open = rooms_->open(*canvas);
    if (!open) return failure(open.error());
    const auto& projection = (*open)->loaded.projection;
    std::erase_if(events, [&](const CanvasPlannedEvent& event) {
        return projection.idempotentOutcome(event.idempotencyKey, actor.id).has_value();
    });
    const auto count = events.size();
    if (count == 0) return count;
    auto appended = rooms_->append(*canvas, **open,
                                   {.events = std::move(events),
                                    .actor = actor,
                                    .role = CanvasRole::owner,
                                    .transactionID = UUID::random(),
                                    .provenance = provenance,
                                    .timestampMS = rooms_->clock.now()});
    if (!appended) return failure(appended.error());
    return count;
}

Outcome<CanvasUndoOutcome> CanvasStore::undo(const CanvasAddress& address, CanvasUndoRequest request) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    const auto open = rooms_->open(*canvas);
    if (!open) return failure(open.error());
    auto& loaded = (*open)->loaded;
    const auto& projection = loaded.projection;
    const auto outcome = [](CanvasUndoOutcome::Case value) { return CanvasUndoOutcome{std::move(value)}; };
    const auto refused = [&](CanvasOperationRejection::Case reason) {
        return outcome(CanvasUndoOutcome::Refused{{std::move(reason)}});
    };

    const auto known = projection.idempotencyDecision(request.idempotencyKey, request.actor.id);
    if (known.duplicateOf) {
        CanvasUndoOutcome::Undone undone{known.duplicateOf->revision(), *known.duplicateOf, {}};
        for (const auto& transaction : projection.transactions) {
            if (transaction.firstSeq <= undone.revision && undone.revision <= transaction.lastSeq)
                undone.transaction = transaction.id;
        }
        return outcome(undone);
    }
    if (request.actorWorkspaceID && *request.actorWorkspaceID != address.workspaceID)
        return refused(
            CanvasOperationRejection::WorkspaceMismatch{address.workspaceID, request.actorWorkspaceID});
    const auto role = loaded.state().role(request.actor.id);
    if (role < CanvasRole::editor)
        return refused(CanvasOperationRejection::Unauthorized{request.actor.id, role});
    const auto* transaction = projection.transaction(request.transactionID);
    if (transaction == nullptr) return outcome(CanvasUndoOutcome::UnknownTransaction{request.transactionID});
    if (transaction->isUndone) return outcome(CanvasUndoOutcome::AlreadyUndone{request.transactionID});

    const auto own = UUID::random();
    std::vector<CanvasPlannedEvent> events;
    events.push_back(
        {{CanvasEventPayload::TransactionUndone{request.transactionID}}, request.idempotencyKey});
    auto appended =
        rooms_->append(*canvas, **open,
                       {.events = std::move(events),
                        .actor = request.actor,
                        .role = role,
                        .transactionID = own,
                        .causationID = request.causationID,
                        .timestampMS = request.timestampMS ? *request.timestampMS : rooms_->clock.now()});
    if (!appended) return failure(appended.error());
    return outcome(CanvasUndoOutcome::Undone{appended->revision(), *appended, own});
}

// Keeping the files

void CanvasStore::Rooms::compact(HeldCanvas& canvas, OpenCanvas& open, std::uint64_t logByteLength) {
    const auto done = putLogAway(canvas, open);
    // The events are safe either way; without room for a snapshot the log just grows on for a while.
    open.nextCompactionAtBytes = done ? 0 : logByteLength + options.compactionThresholdBytes;
}

/// The marker goes first, so that the snapshot holds it too: whatever step a crash comes after, snapshot and
/// log meet. The log is moved last; until then it has everything that the snapshot has.
Outcome<void> CanvasStore::Rooms::putLogAway(HeldCanvas& canvas, OpenCanvas& open) {
    auto& loaded = open.loaded;
    const auto seq = loaded.projection.upToSeq + 1;
    const auto now = clock.now();
    CanvasEvent marker{.id = {now, seq},
                       .canvasID = loaded.projection.canvasID.value_or(canvas.canvasID),
                       .workspaceID = canvas.workspaceID,
                       .actor = compactor,
                       .roleAtTimeOfAction = CanvasRole::owner,
                       .transactionID = UUID::random(),
                       .idempotencyKey = {},
                       .causationID = {},
                       .parentEventID = loaded.head,
                       .provenance = {},
                       .timestampMS = now,
                       .beforeImages = {},
                       .payload = {CanvasEventPayload::SnapshotWritten{seq}}};
    const auto line = CanvasEventLine::encoding(marker);
    const auto position = writer.append(*line, canvas.canvasID, canvas.workspaceID);
    if (!position) return fail(position.error());
    loaded.releaseState();
    const auto folded = CanvasReducer::applyRecordingIdempotency(marker, loaded.projection);
    loaded.head = marker.id;
    loaded.remember(seq, compactor.id, {});
    loaded.retain(std::move(marker), line->bytes.size(), ringLimits());
    loaded.refreshState();
    if (!folded) return fail(CanvasStoreError::FoldRefused{folded.error(), seq});

    auto written =
        CanvasCompaction::writeSnapshot(reader.root, canvas.canvasID, canvas.workspaceID, loaded.projection);
    if (!written) return fail(written.error());
    writer.close(canvas.canvasID, canvas.workspaceID);
    auto moved = CanvasCompaction::rotateLog(reader.root, canvas.canvasID, canvas.workspaceID,
                                             loaded.firstSeqInCurrentLog, seq);
    // The log is opened again either way, at its end or empty behind the snapshot.
    const auto opened = writer.open(canvas.canvasID, canvas.workspaceID, seq);
    if (!moved) return fail(moved.error());
    loaded.firstSeqInCurrentLog = seq + 1;
    CanvasCompaction::enforceArchiveBudget(reader.root, canvas.canvasID, canvas.workspaceID,
                                           options.archiveBudgetBytes);
    if (!opened) return fail(opened.error());
    return {};
}

CanvasDerivationOutcome CanvasStore::Rooms::derive(HeldCanvas& canvas) {
    const std::lock_guard derivation(canvas.derivation);
    CanvasElementList elements;
    {
        const Turn turn(canvas.turn);
        const auto* open = std::get_if<OpenCanvas>(&canvas.state);
        if (open == nullptr) return {CanvasDerivationOutcome::SkippedCanvasNotOpen{}};
        elements = open->loaded.projection.elements;
    }
    auto outcome =
        CanvasPortableDocument::write(elements, *fileStore.sceneURL(canvas.canvasID, canvas.workspaceID));
    if (const auto* trouble = std::get_if<CanvasRepairTask::Kind>(&outcome.value)) raise(canvas, *trouble);
    return outcome;
}

void CanvasStore::Rooms::raise(const HeldCanvas& canvas, CanvasRepairTask::Kind kind) {
    const std::lock_guard guard(repairMutex);
    CanvasRepairTask task{canvas.canvasID, canvas.workspaceID, std::move(kind)};
    if (std::find(repairs.begin(), repairs.end(), task) != repairs.end()) return;
    repairs.push_back(std::move(task));
    if (repairs.size() > repairQueueLimit) repairs.pop_front();
}

Outcome<CanvasEventLogQuarantine> CanvasStore::applyRecovery(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    const Turn turn((*canvas)->turn);
    if (auto loaded = rooms_->load(*canvas); !loaded) return failure(loaded.error());
    const auto* blocked = std::get_if<BlockedCanvas>(&(*canvas)->state);
    if (blocked == nullptr) return fail(CanvasStoreError::NothingToRecover{address.canvasID});
    const auto quarantine =
        rooms_->writer.recover(blocked->stop.recovery, address.canvasID, address.workspaceID);
    rooms_->forget(**canvas);
    if (!quarantine) return fail(quarantine.error());
    if (auto again = rooms_->loadFresh(*canvas); !again) return failure(again.error());
    return *quarantine;
}

Outcome<CanvasDerivationOutcome> CanvasStore::derive(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return failure(canvas.error());
    {
        const Turn turn((*canvas)->turn);
        if (auto loaded = rooms_->load(*canvas); !loaded) return failure(loaded.error());
    }
    rooms_->derivations.cancel(*canvas);
    return rooms_->derive(**canvas);
}

std::vector<CanvasRepairTask> CanvasStore::pendingRepairs() const {
    const std::lock_guard guard(rooms_->repairMutex);
    return {rooms_->repairs.begin(), rooms_->repairs.end()};
}

void CanvasStore::flush() {
    rooms_->derivations.flush();
}

void CanvasStore::close(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return;
    if (rooms_->derivations.cancel(*canvas)) rooms_->derive(**canvas);
    const std::lock_guard derivation((*canvas)->derivation);
    const Turn turn((*canvas)->turn);
    rooms_->forget(**canvas);
}

CanvasWrite CanvasStore::remove(const CanvasAddress& address) {
    const auto canvas = rooms_->hold(address);
    if (!canvas) return rooms_->fileStore.remove(address.canvasID, address.workspaceID);
    rooms_->derivations.cancel(*canvas);
    // One that runs must not bring the scene back.
    const std::lock_guard derivation((*canvas)->derivation);
    const Turn turn((*canvas)->turn);
    rooms_->forget(**canvas);
    auto removed = rooms_->fileStore.remove(address.canvasID, address.workspaceID);
    removed.wait();
    return removed;
}

}  // namespace tarvo
