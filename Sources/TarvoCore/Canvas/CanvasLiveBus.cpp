#include "Canvas/CanvasLiveBus.hpp"

#include <utility>

namespace tarvo {
namespace {

template <class T>
std::vector<T> valuesOf(const std::map<std::string, T>& byID) {
    std::vector<T> values;
    values.reserve(byID.size());
    for (const auto& [id, value] : byID) values.push_back(value);
    return values;
}

}  // namespace

CanvasLiveBus::CanvasLiveBus(const Clock& clock, std::size_t bufferLimit)
    : clock_(clock), bufferLimit_(bufferLimit) {}

CanvasLiveBus::~CanvasLiveBus() {
    for (const auto& [id, subscriber] : subscribers_) {
        subscriber.ephemeral->close();
        subscriber.durable->close();
    }
}

CanvasLiveBus::Attachment CanvasLiveBus::attach() {
    const auto id = UUID::random();
    Subscriber subscriber{std::make_shared<EphemeralSignals>(bufferLimit_),
                          std::make_shared<DurableSignals>(bufferLimit_)};
    const std::lock_guard lock(mutex_);
    Attachment attachment{id, subscriber.ephemeral, subscriber.durable, snapshotNow()};
    subscribers_.emplace(id, std::move(subscriber));
    return attachment;
}

void CanvasLiveBus::detach(const UUID& id) {
    const std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end()) return;
    found->second.ephemeral->close();
    found->second.durable->close();
    subscribers_.erase(found);
}

CanvasLiveSnapshot CanvasLiveBus::snapshot() const {
    const std::lock_guard lock(mutex_);
    return snapshotNow();
}

CanvasLiveSnapshot CanvasLiveBus::snapshotNow() const {
    return {.presence = valuesOf(presenceByActor_),
            .dragPreviews = valuesOf(previewsByActor_),
            .locks = liveLocks(),
            .projection = latestProjection_,
            .revision = latestRevision_};
}

std::vector<CanvasTemporaryLock> CanvasLiveBus::liveLocks() const {
    auto locks = valuesOf(locksByElement_);
    std::erase_if(locks, [now = clock_.now()](const auto& held) { return held.expiresAtMS <= now; });
    return locks;
}

void CanvasLiveBus::update(CanvasPresence presence) {
    const std::lock_guard lock(mutex_);
    presenceByActor_.insert_or_assign(presence.actor.id, presence);
    broadcast(CanvasEphemeralSignal::PresenceChanged{std::move(presence)});
}

void CanvasLiveBus::update(CanvasDragPreview preview) {
    using Phase = CanvasDragPreview::Phase;
    const std::lock_guard lock(mutex_);
    if (preview.phase == Phase::ended || preview.phase == Phase::cancelled)
        return endPreview(preview.actorID, preview.gestureID);
    previewsByActor_.insert_or_assign(preview.actorID, preview);
    broadcast(CanvasEphemeralSignal::DragPreviewChanged{std::move(preview)});
}

void CanvasLiveBus::endPreview(const std::string& actorID, const std::string& gestureID) {
    // The end of an earlier gesture may come late.
    const auto shown = previewsByActor_.find(actorID);
    if (shown != previewsByActor_.end() && shown->second.gestureID == gestureID)
        previewsByActor_.erase(shown);
    broadcast(CanvasEphemeralSignal::DragPreviewEnded{actorID, gestureID});
}

void CanvasLiveBus::actorDeparted(const std::string& actorID) {
    const std::lock_guard lock(mutex_);
    if (presenceByActor_.erase(actorID) > 0) broadcast(CanvasEphemeralSignal::PresenceEnded{actorID});
    if (const auto shown = previewsByActor_.find(actorID); shown != previewsByActor_.end()) {
        const auto gestureID = shown->second.gestureID;
        endPreview(actorID, gestureID);
    }
    const auto isTheirs = [&](const auto& entry) { return entry.second.actorID == actorID; };
    if (std::erase_if(locksByElement_, isTheirs) > 0)
        broadcast(CanvasEphemeralSignal::LocksChanged{liveLocks()});
}

bool CanvasLiveBus::acquireLock(const std::string& elementID, const std::string& actorID,
                                std::int64_t leaseMilliseconds) {
    const std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    std::erase_if(locksByElement_, [&](const auto& entry) { return entry.second.expiresAtMS <= now; });
    const auto held = locksByElement_.find(elementID);
    if (held != locksByElement_.end() && held->second.actorID != actorID) return false;
    locksByElement_.insert_or_assign(elementID,
                                     CanvasTemporaryLock{elementID, actorID, now, now + leaseMilliseconds});
    broadcast(CanvasEphemeralSignal::LocksChanged{liveLocks()});
    return true;
}

bool CanvasLiveBus::releaseLock(const std::string& elementID, const std::string& actorID) {
    const std::lock_guard lock(mutex_);
    const auto held = locksByElement_.find(elementID);
    if (held == locksByElement_.end() || held->second.actorID != actorID) return false;
    locksByElement_.erase(held);
    broadcast(CanvasEphemeralSignal::LocksChanged{liveLocks()});
    return true;
}

void CanvasLiveBus::projectionChanged(CanvasProjectionChange change) {
    const std::lock_guard lock(mutex_);
    latestProjection_ = change;
    broadcast(CanvasDurableSignal::ProjectionChanged{std::move(change)});
}

void CanvasLiveBus::revisionChanged(CanvasRevisionChange change) {
    const std::lock_guard lock(mutex_);
    latestRevision_ = change;
    broadcast(CanvasDurableSignal::RevisionChanged{std::move(change)});
}

std::uint64_t CanvasLiveBus::droppedSignalCount() const {
    const std::lock_guard lock(mutex_);
    return droppedSignalCount_;
}

void CanvasLiveBus::broadcast(const CanvasEphemeralSignal::Case& signal) {
    for (const auto& [id, subscriber] : subscribers_) {
        if (!subscriber.ephemeral->send({signal})) ++droppedSignalCount_;
    }
}

void CanvasLiveBus::broadcast(const CanvasDurableSignal::Case& signal) {
    for (const auto& [id, subscriber] : subscribers_) {
        if (!subscriber.durable->send({signal})) ++droppedSignalCount_;
    }
}

}  // namespace tarvo
