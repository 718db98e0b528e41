#include "Canvas/CanvasState.hpp"

#include <optional>
#include <utility>

namespace tarvo {

CanvasRole CanvasState::role(const std::string& actorID) const {
    const auto grant = grants->find(actorID);
    return grant != grants->end() ? grant->second : defaultRole;
}

Result<CanvasFootprint, CanvasMergeConflict> CanvasState::interveningFootprint(std::int64_t afterBase) const {
    CanvasFootprint footprint;
    if (afterBase >= revision) return footprint;
    std::int64_t taken = 0;
    for (auto at = recentChanges.size(); at-- > 0 && recentChanges[at]->revision > afterBase; ++taken) {
        for (const auto& [id, properties] : recentChanges[at]->footprint.touches)
            footprint.touch(id, properties);
    }
    std::optional<std::int64_t> oldestRetained;
    if (taken > 0) oldestRetained = recentChanges.front()->revision;
    // A hole in the list cannot be reasoned about, nor what lies before it.
    if (!oldestRetained || afterBase + 1 < *oldestRetained || taken != revision - afterBase)
        return failure(
            CanvasMergeConflict{CanvasMergeConflict::HistoryUnavailable{afterBase, oldestRetained}});
    return footprint;
}

void CanvasState::remember(CanvasCommittedChange change) {
    recentChanges.push_back(std::move(change));
    if (recentChanges.size() > recentChangeLimit) {
        recentChanges.dropFront(recentChanges.size() - recentChangeLimit);
    }
}

}  // namespace tarvo
