#include "Mesh/CascadeAdmission.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "Platform/Result.hpp"

namespace tarvo {
namespace {

/// One deeper. The deepest there is stays where it is.
std::int64_t next(std::int64_t depth) {
    return depth == std::numeric_limits<std::int64_t>::max() ? depth : depth + 1;
}

}  // namespace

std::size_t CascadeAdmission::KeyHash::operator()(const Key& key) const noexcept {
    const std::hash<UUID> hash;
    return (hash(key.trigger) * 31 + hash(key.agent)) * 31 + static_cast<std::size_t>(key.depth);
}

CascadeAdmission::Admission CascadeAdmission::admit(const Turn& turn) {
    const auto depth =
        std::visit(overloaded{[](const Human&) { return std::int64_t{0}; },
                              [](const auto& reply) { return next(std::max<std::int64_t>(reply.depth, 0)); }},
                   turn.origin);
    if (!std::holds_alternative<ThreadContinuation>(turn.origin) && depth > maxCascadeDepth)
        return RefusedDepthCeiling{depth, maxCascadeDepth};

    const Key visit{turn.triggerID, turn.agentID, depth};
    if (visited_.contains(visit)) return RefusedDuplicateTurn{};

    const Key rest{turn.rootTriggerID, turn.agentID, depth};
    if (cooldown > 0) {
        const auto last = lastAdmittedAt_.find(rest);
        // A clock that was set back has let no time pass.
        if (last != lastAdmittedAt_.end() &&
            static_cast<double>(std::max<std::int64_t>(turn.now - last->second, 0)) < cooldown * 1000)
            return RefusedCooldown{};
    }
    if (runsSpent(turn.rootTriggerID) >= maxRunsPerCascade) return RefusedCascadeBudget{};
    if (turn.inFlight >= maxConcurrentRuns) return RefusedConcurrencyCeiling{};

    visited_.insert(visit);
    ++runsPerCascade_[turn.rootTriggerID];
    lastAdmittedAt_[rest] = turn.now;
    return Admit{};
}

std::int64_t CascadeAdmission::runsSpent(const UUID& forRoot) const {
    const auto spent = runsPerCascade_.find(forRoot);
    return spent == runsPerCascade_.end() ? 0 : spent->second;
}

std::int64_t CascadeAdmission::remainingRuns(const UUID& forRoot) const {
    const auto spent = runsSpent(forRoot);
    return spent >= maxRunsPerCascade ? 0 : maxRunsPerCascade - spent;
}

CascadeAdmission::ResolvedCascade CascadeAdmission::resolve(const CascadeExtensionV1& claim,
                                                            std::optional<std::int64_t> localResolvedDepth,
                                                            const CascadeTreeBudget& localBudget,
                                                            const CascadeTreeBudget& foreignRootBudget) {
    if (!localResolvedDepth) return {0, foreignRootBudget.combined(claim.treeBudgetRemaining), true};
    return {next(std::max(claim.triggerDepth, *localResolvedDepth)),
            localBudget.combined(claim.treeBudgetRemaining), false};
}

}  // namespace tarvo
