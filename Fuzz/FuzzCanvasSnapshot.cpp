// A snapshot that is read finds each of its elements and transactions by their ids, comes back from its file
// unchanged, and can be folded on, whatever steps of undo it claims to hold.

#include <cstdlib>

#include "Canvas/State/CanvasReducer.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const auto snapshot = decodeJSON<CanvasSnapshot>({reinterpret_cast<const char*>(data), size});
    if (!snapshot) return 0;
    const auto encoded = encodeJSON(*snapshot);
    const auto again = decodeJSON<CanvasSnapshot>(encoded);
    if (!again || *again != *snapshot || encodeJSON(*again) != encoded) std::abort();
    (void)snapshot->describes("plan", snapshot->workspaceID);

    auto canvas = snapshot->projection;
    if (canvas.origins.size() != canvas.elements.size()) std::abort();
    for (std::size_t at = 0; at < canvas.elements.size(); ++at) {
        if (canvas.elements.find(canvas.elements[at].id) != at) std::abort();
    }
    CanvasEvent event;
    event.canvasID = canvas.canvasID.value_or("plan");
    event.idempotencyKey = "key";
    const auto transactions = canvas.transactions;
    for (const auto& transaction : transactions) {
        event.id.seq = CanvasEventID::seqAfter(canvas.upToSeq);
        event.transactionID = transaction.id;
        event.transactionID.bytes[0] = static_cast<std::uint8_t>(event.transactionID.bytes[0] + 1);
        event.payload = {CanvasEventPayload::TransactionUndone{transaction.id}};
        if (!CanvasReducer::applyRecordingIdempotency(event, canvas)) std::abort();
    }
    if (decodeJSON<CanvasProjection>(encodeJSON(canvas)) != canvas) std::abort();
    return 0;
}
