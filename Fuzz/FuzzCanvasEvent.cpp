// An event that is read is written, and what is written reads back as the same event; folding it changes a
// canvas in a way that its snapshot keeps, whatever the event says.

#include <cstdlib>

#include "Canvas/Events/CanvasEventLine.hpp"
#include "Canvas/State/CanvasReducer.hpp"

namespace {

using namespace tarvo;

/// A canvas with elements "a" and "b", a comment "c" and a role, whose transactions are those of the seeds.
CanvasProjection someCanvas(std::int64_t upToSeq) {
    CanvasProjection canvas;
    canvas.upToSeq = upToSeq;
    const auto tell = [&](CanvasEventPayload::Case payload) {
        CanvasEvent event;
        event.id.seq = CanvasEventID::seqAfter(canvas.upToSeq);
        event.transactionID = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
        event.transactionID.bytes[15] = static_cast<std::uint8_t>(canvas.transactions.size());
        event.payload = {std::move(payload)};
        if (!CanvasReducer::apply(event, canvas)) std::abort();
    };
    CanvasElement a;
    a.id = "a";
    a.type = "rectangle";
    auto b = a;
    b.id = "b";
    tell(CanvasEventPayload::ElementsCreated{{a, b}});
    tell(CanvasEventPayload::ElementsDeleted{{"b"}});
    tell(CanvasEventPayload::CommentAdded{"c", "a", "Why?"});
    tell(CanvasEventPayload::RoleAssigned{"ada", CanvasRole::editor});
    tell(CanvasEventPayload::TransactionUndone{canvas.transactions[0].id});
    canvas.canvasID.reset();
    return canvas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto event = decodeJSON<CanvasEvent>({reinterpret_cast<const char*>(data), size});
    if (!event) return 0;
    const auto line = CanvasEventLine::encoding(*event);
    if (!line || line->bytes.find('\n') != std::string::npos) std::abort();
    const auto again = decodeJSON<CanvasEvent>(line->bytes);
    if (!again || *again != *event || CanvasEventLine::encoding(*again) != line) std::abort();

    constexpr std::uint64_t eventsBefore = 6;
    auto canvas =
        someCanvas(static_cast<std::int64_t>(static_cast<std::uint64_t>(event->id.seq) - eventsBefore));
    const auto before = canvas;
    const bool isUnderstood = event->schemaVersion <= CanvasEvent::currentVersion;
    if (CanvasReducer::applyRecordingIdempotency(*event, canvas).has_value() != isUnderstood) std::abort();
    if (!isUnderstood) return canvas == before ? 0 : (std::abort(), 1);
    // What was undone can be undone again, and a snapshot keeps all of it.
    for (int i = 0; i < 2; ++i) {
        auto undo = *event;
        undo.id.seq = CanvasEventID::seqAfter(canvas.upToSeq);
        const auto undone = canvas.transactions.back().id;
        undo.transactionID = undone;
        undo.transactionID.bytes[0] = static_cast<std::uint8_t>(undone.bytes[0] + 1);
        undo.payload = {CanvasEventPayload::TransactionUndone{undone}};
        if (!CanvasReducer::apply(undo, canvas)) std::abort();
    }
    const auto snapshot = encodeJSON(canvas);
    const auto kept = decodeJSON<CanvasProjection>(snapshot);
    if (!kept || *kept != canvas || encodeJSON(*kept) != snapshot) std::abort();
    return 0;
}
