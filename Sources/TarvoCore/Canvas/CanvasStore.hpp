#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasDerivationOutcome.hpp"
#include "Canvas/CanvasEngine.hpp"
#include "Canvas/CanvasExecutionGovernor.hpp"
#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasGovernorDesk.hpp"
#include "Canvas/CanvasProjectionChange.hpp"
#include "Canvas/CanvasRepairTask.hpp"
#include "Canvas/CanvasStoreError.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/Events/CanvasEventWriter.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A canvas among all that a store holds.
struct CanvasAddress {
    std::string canvasID;
    UUID workspaceID;
};

/// What loading a canvas found.
struct CanvasLoadResult {
    std::string canvasID;
    UUID workspaceID;
    CanvasProjection projection;
    CanvasEventLogOutcome outcome;
    std::int64_t replayedEventCount = 0;
    /// Events of the log that the snapshot held already.
    std::int64_t skippedEventCount = 0;
    std::int64_t snapshotUpToSeq = 0;
    bool wasAlreadyLoaded = false;
    /// Why nothing can be appended, of a log that is sound: each change tries again.
    std::optional<CanvasStoreError> appendFault{};

    [[nodiscard]] bool isOpen() const { return outcome.isOpenable(); }
};

struct CanvasSubmission {
    CanvasOperation operation;
    CanvasActor actor;
    std::int64_t expectedRevision = 0;
    std::string reason;
    std::optional<std::int64_t> baseRevision{};
    std::optional<UUID> actorWorkspaceID{};
    CanvasGovernorDesk* governor = nullptr;
    std::optional<UUID> transactionID{};
    std::string idempotencyKey{};
    std::optional<CanvasEventID> causationID{};
    std::optional<Milliseconds> timestampMS{};
};

/// A proposal that someone approves.
struct CanvasApproval {
    CanvasProposal proposal;
    CanvasActor by;
    CanvasGovernorDesk* governor = nullptr;
    std::string idempotencyKey{};
};

struct CanvasUndoRequest {
    UUID transactionID;
    CanvasActor actor;
    std::optional<UUID> actorWorkspaceID{};
    std::string idempotencyKey{};
    std::optional<CanvasEventID> causationID{};
    std::optional<Milliseconds> timestampMS{};
};

struct CanvasUndoOutcome {
    struct Undone {
        std::int64_t revision = 0;
        CanvasEventID eventID;
        /// The undo's own, by which it can be undone in turn.
        UUID transaction;
        bool operator==(const Undone&) const = default;
    };
    struct UnknownTransaction {
        UUID id;
        bool operator==(const UnknownTransaction&) const = default;
    };
    struct AlreadyUndone {
        UUID id;
        bool operator==(const AlreadyUndone&) const = default;
    };
    struct Refused {
        CanvasOperationRejection rejection;
        bool operator==(const Refused&) const = default;
    };
    using Case = std::variant<Undone, UnknownTransaction, AlreadyUndone, Refused>;

    Case value;
    bool operator==(const CanvasUndoOutcome&) const = default;
};

/// An event that no operation stands for: a title, a migrated element.
struct CanvasPlannedEvent {
    CanvasEventPayload payload;
    std::string idempotencyKey;
    std::vector<CanvasElementBeforeImage> beforeImages{};

    bool operator==(const CanvasPlannedEvent&) const = default;
};

/// Canvases as event logs: the one way to change them.
///
/// All changes of one canvas happen one after the other, first come, first served; different canvases do not
/// wait for each other. An event reaches memory only after it reached the file. The portable scene file
/// follows in the background, on a thread of the store, unless the options say otherwise. Any thread may
/// call.
class CanvasStore {
  public:
    template <class T>
    using Outcome = Result<T, CanvasStoreError>;

    struct Options {
        /// A log beyond this is put away behind a snapshot.
        std::uint64_t compactionThresholdBytes = 0x800000;
        /// The oldest logs that were put away go beyond this.
        std::uint64_t archiveBudgetBytes = 0x6400000;
        std::size_t recentEventCap = 200;
        std::size_t recentEventByteBudget = 0x200000;
        /// Of more than so many canvases in memory those that were used longest ago are closed.
        std::size_t loadedCanvasLimit = 64;
        /// How long edits gather before the portable file is written.
        std::chrono::milliseconds derivationDelay{500};
        /// Without, `derive` alone writes the portable file: it is not a copy yet, but the source of events.
        bool derivesByItself = true;
    };
    /// Told of each committed change, in the order of one canvas's changes, while that canvas is held: it
    /// must neither block nor call the store.
    using Observer = std::function<void(const CanvasProjectionChange&)>;

    static constexpr std::size_t repairQueueLimit = 100;

    /// `fileStore` and `clock` must outlive the store.
    CanvasStore(CanvasFileStore& fileStore, const Clock& clock);
    CanvasStore(CanvasFileStore& fileStore, const Clock& clock, Options options, Observer observer = {});
    /// Writes what is pending.
    ~CanvasStore();
    CanvasStore(const CanvasStore&) = delete;
    CanvasStore& operator=(const CanvasStore&) = delete;

    /// A canvas without files is an empty one, and gets an empty log. One whose log stops is loaded up to
    /// there and blocked for changes.
    Outcome<CanvasLoadResult> load(const CanvasAddress& canvas);
    /// The same without the circumstances; of a blocked canvas what could be verified.
    Outcome<CanvasProjection> projection(const CanvasAddress& canvas);

    Outcome<CanvasApplyOutcome> submit(const CanvasAddress& canvas, CanvasSubmission submission);
    /// Lands a proposal; the caller takes it off its list when it was applied.
    Outcome<CanvasApplyOutcome> approve(const CanvasAddress& canvas, CanvasApproval approval);
    Outcome<CanvasUndoOutcome> undo(const CanvasAddress& canvas, CanvasUndoRequest request);
    /// Appends events by the system or in the making of a canvas, without the checks of operations, as one
    /// transaction. One whose key was used already is left out. Gives the number of events appended.
    Outcome<std::size_t> record(const CanvasAddress& canvas, std::vector<CanvasPlannedEvent> events,
                                const CanvasActor& actor, const CanvasProvenance& provenance);

    /// Moves what stopped the log into a quarantine file and loads the canvas again.
    Outcome<CanvasEventLogQuarantine> applyRecovery(const CanvasAddress& canvas);

    /// The newest events, newest last, as far as they are kept in memory.
    Outcome<std::vector<CanvasEvent>> recentEvents(const CanvasAddress& canvas, std::size_t limit);
    /// The state as operations see it.
    Outcome<CanvasState> state(const CanvasAddress& canvas);

    /// Writes the portable file now.
    Outcome<CanvasDerivationOutcome> derive(const CanvasAddress& canvas);
    /// Oldest first, `repairQueueLimit` at most.
    [[nodiscard]] std::vector<CanvasRepairTask> pendingRepairs() const;
    /// Returns once no derivation is pending; those that wait for more edits are done at once.
    void flush();
    void close(const CanvasAddress& canvas);
    /// Forgets the canvas and moves its files to the trash.
    CanvasWrite remove(const CanvasAddress& canvas);

  private:
    struct Rooms;
    std::unique_ptr<Rooms> rooms_;
};

}  // namespace tarvo
