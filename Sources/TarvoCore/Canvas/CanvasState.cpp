#include "Canvas/CanvasState.hpp"

#include <utility>

namespace tarvo {

CanvasRole CanvasState::role(const std::string& actorID) const {
    const auto grant = grants->find(actorID);
    return grant != grants->end() ? grant->second : defaultRole;
}

void CanvasState::remember(CanvasCommittedChange change) {
    recentChanges.push_back(std::move(change));
    if (recentChanges.size() > recentChangeLimit) {
        recentChanges.dropFront(recentChanges.size() - recentChangeLimit);
    }
}

}  // namespace tarvo
