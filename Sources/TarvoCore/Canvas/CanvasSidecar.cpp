#include "Canvas/CanvasSidecar.hpp"

#include <algorithm>
#include <utility>

#include "Canvas/CanvasReason.hpp"

namespace tarvo {
namespace {

template <class T>
void keepNewest(std::vector<T>& list, std::size_t limit) {
    if (list.size() > limit)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
}

bool isPlain(const std::string& reason, const std::string& actorName) {
    return CanvasReason::validate(reason) && CanvasReason::validateActorName(actorName);
}

}  // namespace

CanvasSidecar CanvasSidecar::validated() const {
    auto valid = *this;
    std::erase_if(valid.activity,
                  [](const CanvasActivityEntry& entry) { return !isPlain(entry.reason, entry.actorName); });
    keepNewest(valid.activity, activityLimit);
    std::erase_if(valid.proposals, [](const CanvasProposal& proposal) {
        return !isPlain(proposal.envelope.reason, proposal.envelope.actor.displayName);
    });
    keepNewest(valid.proposals, proposalLimit);
    valid.revision = std::clamp<std::int64_t>(revision, 0, maxPersistedRevision);
    valid.defaultRole = std::min(defaultRole, maxPersistedDefaultRole);
    return valid;
}

void CanvasSidecar::note(CanvasActivityEntry entry) {
    activity.push_back(std::move(entry));
    keepNewest(activity, activityLimit);
}

bool CanvasSidecar::note(CanvasProposal proposed) {
    if (proposal(proposed.id) != nullptr) return true;
    if (proposals.size() >= proposalLimit) return false;
    proposals.push_back(std::move(proposed));
    return true;
}

const CanvasProposal* CanvasSidecar::proposal(std::string_view withID) const {
    for (const auto& candidate : proposals) {
        if (candidate.id == withID) return &candidate;
    }
    return nullptr;
}

}  // namespace tarvo
