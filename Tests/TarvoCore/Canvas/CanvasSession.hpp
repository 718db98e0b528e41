#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/Events/CanvasEventLine.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

inline const UUID sampleWorkspace = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

CanvasElement sampleElement(std::string id, double x = 0);
/// An event of the canvas "plan" with a transaction of its own.
CanvasEvent sampleEvent(std::int64_t seq, CanvasEventPayload::Case payload);
/// The transaction of the sample event with that number.
UUID sampleTransaction(std::int64_t seq);
CanvasEventLine lineOf(const CanvasEvent& event);

/// Events one after the other as nobody would plan them: few ids, so that they are met deleted, created again
/// and unknown, undo of whatever there was, several events to a transaction, idempotency keys used again.
class CanvasSession {
  public:
    enum class BeforeImages {
        /// As the elements were.
        honest,
        /// Missing, of another element or without one, as often as not.
        any,
    };

    explicit CanvasSession(unsigned seed, BeforeImages images = BeforeImages::any)
        : random_(seed), images_(images) {}

    /// The next event of the canvas, which must be at the event before it.
    CanvasEvent next(const CanvasProjection& canvas);

  private:
    std::size_t below(std::size_t bound) { return random_() % bound; }
    std::string elementID() { return "k" + std::to_string(below(8)); }
    std::vector<std::string> elementIDs();
    CanvasElement element();
    CanvasRole role() { return static_cast<CanvasRole>(below(4)); }
    CanvasEventPayload::Case payload(const CanvasProjection& canvas, std::int64_t seq);
    std::vector<CanvasElementBeforeImage> imagesFor(const CanvasProjection& canvas);

    std::mt19937 random_;
    BeforeImages images_;
};

/// So many events of a session, and the canvas they come to.
struct FoldedSession {
    FoldedSession(unsigned seed, std::size_t count,
                  CanvasSession::BeforeImages images = CanvasSession::BeforeImages::any);

    std::vector<CanvasEvent> events;
    CanvasProjection canvas;
};

}  // namespace tarvo
