#include "Canvas/CanvasLoadedCanvas.hpp"

#include <utility>

#include "Canvas/CanvasEventFootprint.hpp"

namespace tarvo {

const CanvasEvent* CanvasLoadedCanvas::retained(std::int64_t seq) const {
    if (ring.empty() || seq < ring.front().event.id.seq || seq > ring.back().event.id.seq) return nullptr;
    return &ring[static_cast<std::size_t>(seq - ring.front().event.id.seq)].event;
}

void CanvasLoadedCanvas::retain(CanvasEvent event, std::size_t byteCount, const RingLimits& limits) {
    ring.push_back({std::move(event), byteCount});
    ringByteCount += byteCount;
    trim(limits);
}

void CanvasLoadedCanvas::trim(const RingLimits& limits) {
    while (!ring.empty() && (ring.size() > limits.eventCount || ringByteCount > limits.byteCount)) {
        ringByteCount -= ring.front().byteCount;
        ring.pop_front();
    }
}

void CanvasLoadedCanvas::releaseState() {
    state_.document.elements.clear();
    state_.grants = {};
    state_.comments.clear();
}

void CanvasLoadedCanvas::refreshState() {
    state_.document.elements = projection.elements;
    state_.revision = projection.upToSeq;
    state_.grants = projection.grants;
    state_.defaultRole = projection.defaultRole;
    state_.comments = projection.comments;
}

void CanvasLoadedCanvas::remember(std::int64_t revision, const std::string& actorID,
                                  CanvasFootprint footprint) {
    state_.remember(CanvasCommittedChange{revision, actorID, std::move(footprint)});
}

void CanvasLoadedCanvas::rememberRing() {
    for (const auto& [event, byteCount] : ring) {
        auto footprint = footprintOf(event, projection);
        // What cannot be told hides what lies before it as well.
        if (!footprint) state_.recentChanges.clear();
        if (footprint) remember(event.id.seq, event.actor.id, *std::move(footprint));
    }
}

}  // namespace tarvo
