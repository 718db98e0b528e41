#include "Canvas/CanvasState.hpp"

#include <utility>

namespace tarvo {

void CanvasState::remember(CanvasCommittedChange change) {
    recentChanges.push_back(std::move(change));
    if (recentChanges.size() > recentChangeLimit) {
        const auto excess = static_cast<std::ptrdiff_t>(recentChanges.size() - recentChangeLimit);
        recentChanges.erase(recentChanges.begin(), recentChanges.begin() + excess);
    }
}

}  // namespace tarvo
