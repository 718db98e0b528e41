#include "Canvas/CanvasSession.hpp"

#include <stdexcept>
#include <utility>

#include "Canvas/State/CanvasReducer.hpp"

namespace tarvo {

using Payload = CanvasEventPayload;

CanvasElement sampleElement(std::string id, double x) {
    CanvasElement element;
    element.id = std::move(id);
    element.type = "rectangle";
    element.x = x;
    return element;
}

UUID sampleTransaction(std::int64_t seq) {
    auto id = sampleWorkspace;
    for (std::size_t i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(seq >> (8 * i));
    return id;
}

CanvasEvent sampleEvent(std::int64_t seq, Payload::Case payload) {
    CanvasEvent event;
    event.id = {Milliseconds{1730000050000 + seq % 1000}, seq};
    event.canvasID = "plan";
    event.workspaceID = sampleWorkspace;
    event.actor = {"ada", CanvasActorKind::agent, "Ada"};
    event.roleAtTimeOfAction = CanvasRole::editor;
    event.transactionID = sampleTransaction(seq);
    event.timestampMS = event.id.millis;
    event.payload = {std::move(payload)};
    return event;
}

CanvasEventLine lineOf(const CanvasEvent& event) {
    return CanvasEventLine::encoding(event).value();
}

std::vector<std::string> CanvasSession::elementIDs() {
    std::vector<std::string> ids;
    for (auto count = 1 + below(3); count > 0; --count) ids.push_back(elementID());
    return ids;
}

CanvasElement CanvasSession::element() {
    auto element = sampleElement(elementID(), static_cast<double>(below(1000)) / 8);
    element.isDeleted = below(6) == 0;
    if (below(2) == 0) element.text = "a \"b\"/\\ \n é 🦉";
    if (below(3) == 0) element.groupIDs = {"g"};
    if (below(3) == 0) element.extra.set("customData", JSONObject{{"n", static_cast<double>(below(9))}});
    return element;
}

Payload::Case CanvasSession::payload(const CanvasProjection& canvas, std::int64_t seq) {
    const auto elements = [&] {
        std::vector<CopyOnWrite<CanvasElement>> list;
        for (auto count = 1 + below(2); count > 0; --count) list.emplace_back(element());
        return list;
    };
    const auto commentID = "c" + std::to_string(below(4));
    switch (below(14)) {
        case 0:
        case 1:
        case 2:
            return Payload::ElementsCreated{elements()};
        case 3:
        case 4:
            return Payload::ElementsMutated{elements()};
        case 5:
            return Payload::ElementsDeleted{elementIDs()};
        case 6:
            return Payload::ElementsRestored{elementIDs()};
        case 7:
            return Payload::GroupChanged{elementIDs(), {"g", "h"}};
        case 8:
            return Payload::FrameChanged{elementIDs(),
                                         below(2) == 0 ? std::optional(elementID()) : std::nullopt};
        case 9:
            return Payload::MetadataChanged{
                below(2) == 0 ? std::optional("Title " + std::to_string(seq)) : std::nullopt,
                below(2) == 0 ? std::optional(role()) : std::nullopt};
        case 10:
            return Payload::CommentAdded{commentID, below(2) == 0 ? std::optional(elementID()) : std::nullopt,
                                         "Why here?"};
        case 11:
            return Payload::RoleAssigned{"actor" + std::to_string(below(3)), role()};
        case 12:
            return Payload::SnapshotWritten{seq - 2 + static_cast<std::int64_t>(below(4))};
        default:
            break;
    }
    const auto retained = canvas.transactions.size();
    const bool isKnown = retained > 0 && below(10) > 0;
    // The newest are what people undo, and undo the undo of.
    const auto back = below(2) == 0 ? below(3) : below(250);
    return Payload::TransactionUndone{isKnown ? canvas.transactions[retained - 1 - back % retained].id
                                              : sampleTransaction(-1)};
}

std::vector<CanvasElementBeforeImage> CanvasSession::imagesFor(const CanvasProjection& canvas) {
    std::vector<CanvasElementBeforeImage> images;
    for (std::size_t at = 0; at < canvas.elements.size(); ++at) {
        images.push_back(CanvasElementBeforeImage::capturing(canvas.elements.shared(at), at));
        if (images_ == BeforeImages::honest) continue;
        auto& image = images.back();
        if (below(4) == 0) image.zIndex = static_cast<std::int64_t>(below(20)) - 5;
        if (below(4) == 0) image.element = element();
        if (below(4) == 0) image.element.reset();
        if (below(4) == 0) images.pop_back();
    }
    return images;
}

CanvasEvent CanvasSession::next(const CanvasProjection& canvas) {
    const auto seq = canvas.upToSeq + 1;
    auto event = sampleEvent(seq, payload(canvas, seq));
    event.actor.id = "actor" + std::to_string(below(3));
    event.beforeImages = imagesFor(canvas);
    if (below(4) > 0) event.idempotencyKey = "key" + std::to_string(below(2000));
    if (images_ == BeforeImages::any && below(5) == 0 && seq > 1)
        event.transactionID = sampleTransaction(seq - 1);
    if (seq > 1) event.parentEventID = CanvasEventID{event.id.millis, seq - 1};
    return event;
}

FoldedSession::FoldedSession(unsigned seed, std::size_t count, CanvasSession::BeforeImages images) {
    CanvasSession session(seed, images);
    for (std::size_t i = 0; i < count; ++i) {
        events.push_back(session.next(canvas));
        if (!CanvasReducer::applyRecordingIdempotency(events.back(), canvas))
            throw std::logic_error("a session's event does not follow");
    }
}

}  // namespace tarvo
