#include "Agents/AgentRosterGarbageCollector.hpp"

#include "Agents/AgentHomeIdentity.hpp"
#include "Text/Folding.hpp"

namespace tarvo {
namespace {

std::set<std::string> lowerCasedHomeSlugs(const std::vector<AgentRosterRecord>& agents) {
    std::set<std::string> slugs;
    for (const auto& agent : agents) slugs.insert(lowerCased(agent.resolvedHomeSlug()));
    return slugs;
}

}  // namespace

AgentRosterDeletionPlan AgentRosterGarbageCollector::deletionPlan(const AgentRosterState& state,
                                                                  const std::set<UUID>& deleting) {
    AgentRosterDeletionPlan plan;
    auto recovery = AgentRosterRecovery::recover(state);
    if (recovery.report.blocksDeletion()) {
        plan.remainingState = state;
        plan.unsafeHomeSlugsRetained = recovery.report.invalidHomeSlugs;
        plan.unsupportedFutureVersion = recovery.report.unsupportedFutureVersion;
        plan.blockingRecoveryReport = std::move(recovery.report);
        return plan;
    }
    plan.remainingState.version = recovery.state.version;
    std::vector<AgentRosterRecord> removed;
    for (auto& agent : recovery.state.agents) {
        auto& to = deleting.count(agent.id) > 0 ? removed : plan.remainingState.agents;
        to.push_back(std::move(agent));
    }
    const auto remaining = lowerCasedHomeSlugs(plan.remainingState.agents);
    for (const auto& slug : lowerCasedHomeSlugs(removed)) {
        auto& to = remaining.count(slug) > 0 ? plan.sharedHomeSlugsRetained : plan.homeSlugsToRemove;
        to.push_back(slug);
    }
    std::set<UUID> found;
    for (const auto& agent : removed) found.insert(agent.id);
    plan.removedAgentIDs.assign(found.begin(), found.end());
    for (const auto& id : deleting) {
        if (found.count(id) == 0) plan.unknownAgentIDs.push_back(id);
    }
    return plan;
}

std::vector<std::string> AgentRosterGarbageCollector::orphanedHomeSlugs(
    const std::vector<std::string>& observedHomeSlugs, const AgentRosterState& state) {
    if (AgentRosterRecovery::recover(state).report.blocksDeletion()) return {};
    const auto inUse = lowerCasedHomeSlugs(state.agents);
    std::set<std::string> orphans;
    for (const auto& name : observedHomeSlugs) {
        if (AgentHomeIdentity::isCanonical(name) && inUse.count(lowerCased(name)) == 0) orphans.insert(name);
    }
    return {orphans.begin(), orphans.end()};
}

}  // namespace tarvo
