#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Canvas/CanvasBackgroundWork.hpp"
#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasLoadedCanvas.hpp"
#include "Canvas/CanvasRepairQueue.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Platform/FileStamp.hpp"
#include "Platform/FirstComeMutex.hpp"

namespace tarvo {

class CanvasKeeper;

/// What the canvases of one store share.
struct CanvasKeeping {
    CanvasKeeping(CanvasFileStore& files, const Clock& time, CanvasStore::Options with,
                  CanvasStore::Observer told);

    CanvasFileStore& fileStore;
    const Clock& clock;
    const CanvasStore::Options options;
    const CanvasStore::Observer observer;
    CanvasEventWriter writer;
    const CanvasEventLogReader reader;
    CanvasRepairQueue repairs{CanvasStore::repairQueueLimit};
    std::atomic<std::size_t> loadedCount{0};
    /// Counts the uses of all canvases.
    std::atomic<std::uint64_t> useCount{0};
    // The last: its thread works on all of the above.
    CanvasBackgroundWork<CanvasKeeper> background;
};

/// One canvas of a store: its files, and what is in memory of them. It stays for good, so that all who want
/// the canvas meet at one lock. Calls need the turn, unless they say otherwise.
class CanvasKeeper : public std::enable_shared_from_this<CanvasKeeper> {
  public:
    template <class T>
    using Outcome = CanvasStore::Outcome<T>;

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

    CanvasKeeper(CanvasKeeping& keeping, CanvasAddress address)
        : keeping_(keeping), address_(std::move(address)) {}

    /// First come, first served.
    [[nodiscard]] FirstComeMutex& turn() { return turn_; }
    /// Without the turn, as it is at the moment.
    [[nodiscard]] bool isLoaded() const { return isLoaded_; }
    /// The later used, the higher.
    [[nodiscard]] std::uint64_t lastUse() const { return lastUse_; }

    /// The canvas as it is known, read from its files when it is not.
    Outcome<CanvasLoadResult> load();
    /// The canvas, loaded and free to change. One whose log could not be appended to is read anew.
    Outcome<const CanvasLoadedCanvas*> open();
    /// The canvas as far as it could be verified, free to change or not.
    Outcome<const CanvasLoadedCanvas*> look();
    /// Puts the events behind the head of an open canvas: into the file first, then into memory; gives the
    /// last of them. Nothing changes on failure.
    Outcome<CanvasEventID> append(Append append);
    Outcome<CanvasEventLogQuarantine> recover();
    void forget();

    // These take the turn themselves.

    /// Brings the files that lag behind in line.
    void settle();
    /// Writes the portable file.
    CanvasDerivationOutcome derive();
    /// Forgets the canvas once its files are not being written, and does the rest before they are again.
    void closeFor(const std::function<void()>& rest);

  private:
    struct Open {
        CanvasLoadedCanvas loaded;
        CanvasLoadResult load;
        /// A log that could not be put away is not tried again before it has grown to this.
        std::uint64_t nextRotationAtBytes = 0;
        /// The last event of the logs that were put away and that no snapshot holds yet; 0 for none.
        std::int64_t snapshotDueThrough = 0;
        /// The portable file does not show all of it.
        bool isSceneDue = false;
    };
    /// Its log stopped: what could be verified, and nothing more happens to it.
    struct Blocked {
        CanvasEventLogStop stop;
        CanvasLoadedCanvas loaded;
        CanvasLoadResult load;
    };

    /// Its log is sound and cannot be appended to: there is looking only, until a change tries again.
    struct ReadOnly {
        CanvasStoreError why;
        CanvasLoadedCanvas loaded;
        CanvasLoadResult load;
    };

    using State = std::variant<std::monostate, Open, Blocked, ReadOnly>;

    Outcome<CanvasLoadResult> loadFresh();
    /// Opens the log behind what was read of it, and puts one away that the snapshot has left behind.
    Outcome<void> openLog(const CanvasHistory& history, CanvasLoadedCanvas& loaded);
    void become(State state);
    void noteUse() { lastUse_ = ++keeping_.useCount; }
    [[nodiscard]] CanvasLoadedCanvas::RingLimits ringLimits() const {
        return {keeping_.options.recentEventCap, keeping_.options.recentEventByteBudget};
    }
    void rotate(Open& open, std::uint64_t logByteLength);
    Outcome<void> putLogAway(Open& open);
    void writeDueSnapshot();
    void deriveSoon(Open& open);
    void raise(CanvasRepairTask::Kind kind);
    /// Takes back what was raised about the log, or about the portable file; what was copied stays told.
    void settleRepairs(bool ofLog);
    [[nodiscard]] std::optional<CanvasRepairTask::Kind> keepForeignDrawing(const CanvasElementList& present,
                                                                           const CanvasElementList& elements,
                                                                           const std::filesystem::path& scene,
                                                                           const std::string& bytes);

    CanvasKeeping& keeping_;
    const CanvasAddress address_;
    FirstComeMutex turn_;
    State state_;
    std::atomic<bool> isLoaded_{false};
    std::atomic<std::uint64_t> lastUse_{0};
    /// Held while the portable file or the snapshot is written; taken before the turn.
    std::mutex files_;
    /// The portable file as it was last found or made to show the canvas; guarded by `files_`.
    std::optional<FileStamp> writtenScene_;
};

}  // namespace tarvo
