#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasLiveSignal.hpp"
#include "Platform/BoundedChannel.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What a new subscriber to a canvas must know. Each list is sorted by actor or element id.
struct CanvasLiveSnapshot {
    std::vector<CanvasPresence> presence;
    std::vector<CanvasDragPreview> dragPreviews;
    /// Those that have not expired.
    std::vector<CanvasTemporaryLock> locks;
    /// The last ones told of, if any.
    std::optional<CanvasProjectionChange> projection;
    std::optional<CanvasRevisionChange> revision;

    bool operator==(const CanvasLiveSnapshot&) const = default;
};

/// Carries between those at work on one canvas what is not stored, and notices of what is. All of it is lost
/// with the process, by design. Any thread may call, and no call waits for a subscriber: one that is slow
/// loses the oldest signals, and catches up from a snapshot.
class CanvasLiveBus {
  public:
    static constexpr std::size_t defaultBufferLimit = 64;
    static constexpr std::int64_t defaultLeaseMilliseconds = 15'000;

    using EphemeralSignals = BoundedChannel<CanvasEphemeralSignal>;
    using DurableSignals = BoundedChannel<CanvasDurableSignal>;

    /// What a subscriber gets: the state at one moment, and all that follows it.
    struct Attachment {
        UUID id;
        std::shared_ptr<EphemeralSignals> ephemeralSignals;
        std::shared_ptr<DurableSignals> durableSignals;
        CanvasLiveSnapshot snapshot;
    };

    /// The clock must outlive the bus.
    explicit CanvasLiveBus(const Clock& clock, std::size_t bufferLimit = defaultBufferLimit);
    /// Closes what is still attached.
    ~CanvasLiveBus();
    CanvasLiveBus(const CanvasLiveBus&) = delete;
    CanvasLiveBus& operator=(const CanvasLiveBus&) = delete;

    [[nodiscard]] Attachment attach();
    /// Closes both streams of the attachment.
    void detach(const UUID& id);
    [[nodiscard]] CanvasLiveSnapshot snapshot() const;

    void update(CanvasPresence presence);
    /// An ended or cancelled gesture is forgotten.
    void update(CanvasDragPreview preview);
    /// Forgets presence, gesture and locks of the actor.
    void actorDeparted(const std::string& actorID);

    /// Claims the element, or claims it for longer; false when another actor holds it.
    [[nodiscard]] bool acquireLock(const std::string& elementID, const std::string& actorID,
                                   std::int64_t leaseMilliseconds = defaultLeaseMilliseconds);
    /// False when the actor does not hold the element.
    bool releaseLock(const std::string& elementID, const std::string& actorID);

    void projectionChanged(CanvasProjectionChange change);
    void revisionChanged(CanvasRevisionChange change);

    /// Signals that slow subscribers lost, of all subscribers so far.
    [[nodiscard]] std::uint64_t droppedSignalCount() const;

  private:
    struct Subscriber {
        std::shared_ptr<EphemeralSignals> ephemeral;
        std::shared_ptr<DurableSignals> durable;
    };

    // The callers of these hold the mutex.
    [[nodiscard]] CanvasLiveSnapshot snapshotNow() const;
    [[nodiscard]] std::vector<CanvasTemporaryLock> liveLocks() const;
    void broadcast(const CanvasEphemeralSignal::Case& signal);
    void broadcast(const CanvasDurableSignal::Case& signal);
    void endPreview(const std::string& actorID, const std::string& gestureID);

    const Clock& clock_;
    const std::size_t bufferLimit_;
    mutable std::mutex mutex_;
    std::map<UUID, Subscriber> subscribers_;
    std::map<std::string, CanvasPresence> presenceByActor_;
    std::map<std::string, CanvasDragPreview> previewsByActor_;
    std::map<std::string, CanvasTemporaryLock> locksByElement_;
    std::optional<CanvasProjectionChange> latestProjection_;
    std::optional<CanvasRevisionChange> latestRevision_;
    std::uint64_t droppedSignalCount_ = 0;
};

}  // namespace tarvo
