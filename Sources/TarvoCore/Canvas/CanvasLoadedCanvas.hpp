#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasFootprint.hpp"
#include "Canvas/CanvasState.hpp"
#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/State/CanvasProjection.hpp"

namespace tarvo {

/// A canvas of the event log in memory: what its events come to, and the newest of them.
struct CanvasLoadedCanvas {
    struct RetainedEvent {
        CanvasEvent event;
        std::size_t byteCount = 0;
    };
    struct RingLimits {
        std::size_t eventCount = 0;
        std::size_t byteCount = 0;
    };

    CanvasProjection projection;
    std::optional<CanvasEventID> head;
    std::int64_t firstSeqInCurrentLog = 1;
    /// Newest last.
    std::deque<RetainedEvent> ring;
    std::size_t ringByteCount = 0;

    /// The event of that number; a null pointer when it is not among the newest.
    [[nodiscard]] const CanvasEvent* retained(std::int64_t seq) const;
    void retain(CanvasEvent event, std::size_t byteCount, const RingLimits& limits);
    void trim(const RingLimits& limits);

    /// What operations work on. Copies share the scene; it is up to date after `refreshState`.
    [[nodiscard]] const CanvasState& state() const { return state_; }
    /// Lets go of the scene, so that the projection can change it in place.
    void releaseState();
    void refreshState();
    /// Notes what each of the newest events touched, in their order.
    void remember(std::int64_t revision, const std::string& actorID, CanvasFootprint footprint);
    /// The same for events whose operations are not in memory any more.
    void rememberRing();

  private:
    CanvasState state_;
};

}  // namespace tarvo
