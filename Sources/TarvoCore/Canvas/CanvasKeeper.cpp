#include "Canvas/CanvasKeeper.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Canvas/CanvasCompaction.hpp"
#include "Canvas/CanvasEventFootprint.hpp"
#include "Canvas/CanvasForeignElements.hpp"
#include "Canvas/CanvasKeptCopy.hpp"
#include "Canvas/CanvasPortableDocument.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/State/CanvasReducer.hpp"

namespace tarvo {
namespace {

template <class T>
using KeeperOutcome = CanvasKeeper::Outcome<T>;
using Turn = std::lock_guard<FirstComeMutex>;

const CanvasActor compactor{"tarvo.canvas-store", CanvasActorKind::system, "snapshot store"};

auto fail(CanvasStoreError::Case reason) {
    return failure(CanvasStoreError{std::move(reason)});
}

}  // namespace

CanvasKeeping::CanvasKeeping(CanvasFileStore& files, const Clock& time, CanvasStore::Options with,
                             CanvasStore::Observer told)
    : fileStore(files),
      clock(time),
      options(with),
      observer(std::move(told)),
      writer(files.root()),
      reader{files.root()},
      background([](CanvasKeeper& canvas) { canvas.settle(); }) {}

// Loading

KeeperOutcome<CanvasLoadResult> CanvasKeeper::load() {
    noteUse();
    const auto known = [](const auto& state) {
        auto result = state.load;
        result.projection = state.loaded.projection;
        result.wasAlreadyLoaded = true;
        return result;
    };
    if (const auto* open = std::get_if<Open>(&state_)) return known(*open);
    if (const auto* blocked = std::get_if<Blocked>(&state_)) return known(*blocked);
    if (const auto* readOnly = std::get_if<ReadOnly>(&state_)) return known(*readOnly);
    return loadFresh();
}

KeeperOutcome<CanvasLoadResult> CanvasKeeper::loadFresh() {
    const auto& [canvasID, workspaceID] = address_;
    CanvasLoadedCanvas loaded;
    const auto limits = ringLimits();
    auto history = CanvasHistory::read(
        keeping_.reader, canvasID, workspaceID,
        [&](CanvasEvent&& event, std::size_t bytes) { loaded.retain(std::move(event), bytes, limits); });
    if (!history) return failure(history.error());
    loaded.projection = std::move(history->projection);
    loaded.head = history->head;
    loaded.firstSeqInCurrentLog = history->firstSeqInCurrentLog;
    loaded.rememberRing();
    loaded.refreshState();

    CanvasLoadResult result{canvasID,
                            workspaceID,
                            loaded.projection,
                            history->outcome,
                            history->replayedEventCount,
                            history->skippedEventCount,
                            history->snapshotUpToSeq};
    auto kept = result;
    kept.projection = {};
    if (const auto* stop = result.outcome.stop(); stop != nullptr) {
        // The writer stays away: it would cut off a torn tail that belongs into quarantine.
        raise(CanvasRepairTask::LogStopped{*stop});
        become(Blocked{*stop, std::move(loaded), std::move(kept)});
        return result;
    }
    settleRepairs(true);
    if (auto opened = openLog(*history, loaded); !opened) {
        result.appendFault = kept.appendFault = opened.error();
        become(ReadOnly{std::move(opened).error(), std::move(loaded), std::move(kept)});
        return result;
    }
    const auto upToSeq = loaded.projection.upToSeq;
    const auto putAwayThrough = loaded.firstSeqInCurrentLog - 1;
    const bool isSnapshotDue = history->snapshotUpToSeq < putAwayThrough;
    become(Open{std::move(loaded), std::move(kept)});
    auto& open = std::get<Open>(state_);
    if (isSnapshotDue) {
        open.snapshotDueThrough = putAwayThrough;
        keeping_.background.schedule(shared_from_this(), std::chrono::milliseconds(0));
    }
    if (upToSeq > 0) deriveSoon(open);
    return result;
}

KeeperOutcome<void> CanvasKeeper::openLog(const CanvasHistory& history, CanvasLoadedCanvas& loaded) {
    const auto& [canvasID, workspaceID] = address_;
    const auto upToSeq = loaded.projection.upToSeq;
    if (history.isLogBehindSnapshot) {
        // Opened once for the sake of a torn tail, which must not become part of history.
        if (const auto opened = keeping_.writer.open(canvasID, workspaceID, {}); !opened)
            return fail(opened.error());
        keeping_.writer.close(canvasID, workspaceID);
        const auto last = history.outcome.lastVerifiedSeq().value_or(loaded.firstSeqInCurrentLog);
        auto moved = CanvasCompaction::rotateLog(keeping_.reader.root, canvasID, workspaceID,
                                                 loaded.firstSeqInCurrentLog, last);
        if (!moved) return fail(moved.error());
        loaded.firstSeqInCurrentLog = upToSeq + 1;
    }
    const auto opened =
        keeping_.writer.open(canvasID, workspaceID, upToSeq > 0 ? std::optional(upToSeq) : std::nullopt);
    if (!opened) return fail(opened.error());
    return {};
}

KeeperOutcome<const CanvasLoadedCanvas*> CanvasKeeper::look() {
    noteUse();
    if (std::holds_alternative<std::monostate>(state_)) {
        if (auto loaded = loadFresh(); !loaded) return failure(loaded.error());
    }
    if (const auto* blocked = std::get_if<Blocked>(&state_)) return &blocked->loaded;
    if (const auto* readOnly = std::get_if<ReadOnly>(&state_)) return &readOnly->loaded;
    return &std::get<Open>(state_).loaded;
}

KeeperOutcome<const CanvasLoadedCanvas*> CanvasKeeper::open() {
    if (std::holds_alternative<ReadOnly>(state_)) forget();
    auto looked = look();
    if (const auto* readOnly = std::get_if<ReadOnly>(&state_)) return failure(readOnly->why);
    const auto* blocked = std::get_if<Blocked>(&state_);
    if (looked && blocked != nullptr) return fail(CanvasStoreError::CanvasRequiresRecovery{blocked->stop});
    return looked;
}

void CanvasKeeper::forget() {
    keeping_.writer.close(address_.canvasID, address_.workspaceID);
    become({});
}

void CanvasKeeper::become(State state) {
    state_ = std::move(state);
    const bool isLoaded = !std::holds_alternative<std::monostate>(state_);
    if (isLoaded && !isLoaded_) ++keeping_.loadedCount;
    if (!isLoaded && isLoaded_) --keeping_.loadedCount;
    isLoaded_ = isLoaded;
}

KeeperOutcome<CanvasEventLogQuarantine> CanvasKeeper::recover() {
    if (auto looked = look(); !looked) return failure(looked.error());
    const auto* blocked = std::get_if<Blocked>(&state_);
    if (blocked == nullptr) return fail(CanvasStoreError::NothingToRecover{address_.canvasID});
    const auto quarantine =
        keeping_.writer.recover(blocked->stop.recovery, address_.canvasID, address_.workspaceID);
    forget();
    if (!quarantine) return fail(quarantine.error());
    if (auto again = loadFresh(); !again) return failure(again.error());
    return *quarantine;
}

// Changing

KeeperOutcome<CanvasEventID> CanvasKeeper::append(Append append) {
    auto& open = std::get<Open>(state_);
    auto& loaded = open.loaded;
    std::vector<CanvasEvent> events;
    std::vector<CanvasEventLine> lines;
    events.reserve(append.events.size());
    lines.reserve(append.events.size());
    auto head = loaded.head;
    // Under whichever id the canvas is called by, its events go on under the one that they began with.
    const auto& canvasID = loaded.projection.canvasID ? *loaded.projection.canvasID : address_.canvasID;
    for (auto& planned : append.events) {
        const CanvasEventID id{append.timestampMS,
                               loaded.projection.upToSeq + 1 + static_cast<std::int64_t>(events.size())};
        CanvasEvent event{.id = id,
                          .canvasID = canvasID,
                          .workspaceID = address_.workspaceID,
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
    const auto position = keeping_.writer.append(lines, address_.canvasID, address_.workspaceID);
    if (!position) {
        // The file holds more than memory: what could not be taken back of an append that failed before.
        if (std::holds_alternative<CanvasEventLogError::NonContiguousAppend>(position.error().value))
            forget();
        return fail(position.error());
    }

    loaded.releaseState();
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& event = events[i];
        if (auto folded = CanvasReducer::applyRecordingIdempotency(event, loaded.projection); !folded) {
            // What the file holds and what memory holds have parted: the file is right.
            const auto seq = event.id.seq;
            forget();
            return fail(CanvasStoreError::FoldRefused{folded.error(), seq});
        }
        loaded.head = event.id;
        auto footprint = append.footprint != nullptr ? std::optional(*append.footprint)
                                                     : footprintOf(event, loaded.projection);
        if (footprint) loaded.remember(event.id.seq, event.actor.id, *std::move(footprint));
        loaded.retain(std::move(event), lines[i].bytes.size(), ringLimits());
    }
    loaded.refreshState();
    const auto last = *loaded.head;
    if (position->byteLength > std::max(keeping_.options.compactionThresholdBytes, open.nextRotationAtBytes))
        rotate(open, position->byteLength);
    if (keeping_.observer)
        keeping_.observer(
            {address_.canvasID, address_.workspaceID, loaded.projection.upToSeq, loaded.projection});
    deriveSoon(open);
    return last;
}

// Keeping the files

void CanvasKeeper::rotate(Open& open, std::uint64_t logByteLength) {
    const auto done = putLogAway(open);
    // The events are safe either way; the log just grows on for a while.
    open.nextRotationAtBytes = done ? 0 : logByteLength + keeping_.options.compactionThresholdBytes;
}

/// The marker goes last into the old log, so that the snapshot, which the background writes of the canvas as
/// it is by then, holds it too. Until the snapshot is there, the rotated log stands in for it.
KeeperOutcome<void> CanvasKeeper::putLogAway(Open& open) {
    const auto& [canvasID, workspaceID] = address_;
    auto& loaded = open.loaded;
    const auto seq = loaded.projection.upToSeq + 1;
    const auto now = keeping_.clock.now();
    CanvasEvent marker{.id = {now, seq},
                       .canvasID = loaded.projection.canvasID.value_or(canvasID),
                       .workspaceID = workspaceID,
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
    const auto position = keeping_.writer.append(*line, canvasID, workspaceID);
    if (!position) return fail(position.error());
    loaded.releaseState();
    const auto folded = CanvasReducer::applyRecordingIdempotency(marker, loaded.projection);
    loaded.head = marker.id;
    loaded.remember(seq, compactor.id, {});
    loaded.retain(std::move(marker), line->bytes.size(), ringLimits());
    loaded.refreshState();
    if (!folded) return fail(CanvasStoreError::FoldRefused{folded.error(), seq});

    keeping_.writer.close(canvasID, workspaceID);
    auto moved = CanvasCompaction::rotateLog(keeping_.reader.root, canvasID, workspaceID,
                                             loaded.firstSeqInCurrentLog, seq);
    // The log is opened again either way, at its end or empty.
    const auto opened = keeping_.writer.open(canvasID, workspaceID, seq);
    if (!moved) return fail(moved.error());
    loaded.firstSeqInCurrentLog = seq + 1;
    open.snapshotDueThrough = seq;
    keeping_.background.schedule(shared_from_this(), std::chrono::milliseconds(0));
    if (!opened) return fail(opened.error());
    return {};
}

void CanvasKeeper::writeDueSnapshot() {
    const auto& [canvasID, workspaceID] = address_;
    const std::lock_guard files(files_);
    CanvasProjection projection;
    {
        const Turn turn(turn_);
        const auto* open = std::get_if<Open>(&state_);
        if (open == nullptr || open->snapshotDueThrough == 0) return;
        projection = open->loaded.projection;
    }
    // One that fails stays due.
    if (!CanvasCompaction::writeSnapshot(keeping_.reader.root, canvasID, workspaceID, projection)) return;
    CanvasCompaction::enforceArchiveBudget(keeping_.reader.root, canvasID, workspaceID, projection.upToSeq,
                                           keeping_.options.archiveBudgetBytes);
    const Turn turn(turn_);
    auto* open = std::get_if<Open>(&state_);
    if (open != nullptr && open->snapshotDueThrough <= projection.upToSeq) open->snapshotDueThrough = 0;
}

void CanvasKeeper::deriveSoon(Open& open) {
    const auto& options = keeping_.options;
    if (!options.derivesByItself || open.isSceneDue) return;
    open.isSceneDue = true;
    keeping_.background.schedule(shared_from_this(), options.derivationDelay);
}

void CanvasKeeper::settle() {
    writeDueSnapshot();
    bool isSceneDue = false;
    {
        const Turn turn(turn_);
        const auto* open = std::get_if<Open>(&state_);
        isSceneDue = open != nullptr && open->isSceneDue;
    }
    if (isSceneDue) derive();
}

CanvasDerivationOutcome CanvasKeeper::derive() {
    const std::lock_guard files(files_);
    CanvasElementList elements;
    {
        const Turn turn(turn_);
        auto* open = std::get_if<Open>(&state_);
        if (open == nullptr) return {CanvasDerivationOutcome::SkippedCanvasNotOpen{}};
        open->isSceneDue = false;
        elements = open->loaded.projection.elements;
    }
    const auto scene = *keeping_.fileStore.sceneURL(address_.canvasID, address_.workspaceID);
    const bool isOwn = writtenScene_ && FileStamp::of(scene) == writtenScene_;
    auto outcome = CanvasPortableDocument::write(
        elements, scene, [&](const CanvasDocument& present, const std::string& bytes) {
            return isOwn ? std::nullopt : keepForeignDrawing(present.elements, elements, scene, bytes);
        });
    writtenScene_ = std::holds_alternative<CanvasDerivationOutcome::Wrote>(outcome.value)
                        ? FileStamp::of(scene)
                        : std::nullopt;
    if (const auto* trouble = std::get_if<CanvasRepairTask::Kind>(&outcome.value)) {
        raise(*trouble);
    } else {
        settleRepairs(false);
    }
    return outcome;
}

/// Keeps a copy of the scene that is about to be written over, when another program drew in it. Gives why it
/// must not be written over.
std::optional<CanvasRepairTask::Kind> CanvasKeeper::keepForeignDrawing(const CanvasElementList& present,
                                                                       const CanvasElementList& elements,
                                                                       const std::filesystem::path& scene,
                                                                       const std::string& bytes) {
    const auto foreign = CanvasForeignElements::in(present, elements, keeping_.reader, address_.canvasID,
                                                   address_.workspaceID);
    if (foreign.empty()) return std::nullopt;
    const auto copy = CanvasKeptCopy::keep(scene.parent_path(), scene.stem().native(),
                                           CanvasStoreLayout::sceneCopyInfix, bytes);
    if (!copy) return CanvasRepairTask::ForeignDrawingNotKept{scene.native(), foreign.size()};
    raise(CanvasRepairTask::ForeignDrawingKept{scene.native(), copy->path.native(), foreign.size()});
    return std::nullopt;
}

void CanvasKeeper::closeFor(const std::function<void()>& rest) {
    const std::lock_guard files(files_);
    const Turn turn(turn_);
    forget();
    rest();
}

void CanvasKeeper::settleRepairs(bool ofLog) {
    keeping_.repairs.settle([&](const CanvasRepairTask& task) {
        return task.canvasID == address_.canvasID && task.workspaceID == address_.workspaceID &&
               !std::holds_alternative<CanvasRepairTask::ForeignDrawingKept>(task.kind) &&
               std::holds_alternative<CanvasRepairTask::LogStopped>(task.kind) == ofLog;
    });
}

void CanvasKeeper::raise(CanvasRepairTask::Kind kind) {
    keeping_.repairs.raise({address_.canvasID, address_.workspaceID, std::move(kind)});
}

}  // namespace tarvo
