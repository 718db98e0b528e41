#include "Canvas/State/CanvasIdempotencyLedger.hpp"

namespace tarvo {

std::optional<CanvasEventID> CanvasIdempotencyLedger::outcome(std::string_view forKey,
                                                              std::string_view scope) const {
    if (forKey.empty()) return std::nullopt;
    const auto at = entries.find(RecordKey::Pair(scope, forKey));
    return at ? std::optional(entries[*at].eventID) : std::nullopt;
}

void CanvasIdempotencyLedger::note(std::string_view key, std::string_view scope,
                                   const CanvasEventID& eventID) {
    if (key.empty() || outcome(key, scope)) return;
    entries.push_back(CanvasIdempotencyRecord{std::string(scope), std::string(key), eventID});
    if (entries.size() <= keyLimit) return;
    const auto dropped = entries.size() - retainedKeyFloor;
    entries.dropFront(dropped);
    droppedKeyCount += static_cast<std::int64_t>(dropped);
}

}  // namespace tarvo
