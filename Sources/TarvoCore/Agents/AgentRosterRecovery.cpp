#include "Agents/AgentRosterRecovery.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "Agents/AgentHomeIdentity.hpp"
#include "Text/Folding.hpp"

namespace tarvo {

bool AgentRosterRecoveryReport::blocksDeletion() const {
    return unsupportedFutureVersion || !duplicateAgentIDs.empty() || !unpinnedAgentIDs.empty() ||
           !invalidHomeSlugs.empty() || !collidingHomeSlugs.empty();
}

AgentRosterRecoveryResult AgentRosterRecovery::recover(AgentRosterState state) {
    AgentRosterRecoveryResult result;
    auto& report = result.report;
    std::set<UUID> seen;
    std::set<UUID> duplicates;
    std::set<UUID> unpinned;
    std::map<std::string, std::vector<std::string>> slugs;
    for (const auto& agent : state.agents) {
        if (!seen.insert(agent.id).second) duplicates.insert(agent.id);
        auto slug = agent.resolvedHomeSlug();
        if (!agent.homeSlug) {
            unpinned.insert(agent.id);
        } else if (!AgentHomeIdentity::isCanonical(slug)) {
            report.invalidHomeSlugs.push_back(slug);
        }
        slugs[lowerCased(slug)].push_back(std::move(slug));
    }
    // The bytes of an identifier stand in the order of its text.
    report.duplicateAgentIDs.assign(duplicates.begin(), duplicates.end());
    report.unpinnedAgentIDs.assign(unpinned.begin(), unpinned.end());
    std::sort(report.invalidHomeSlugs.begin(), report.invalidHomeSlugs.end());
    for (auto& [folded, group] : slugs) {
        if (group.size() < 2) continue;
        std::sort(group.begin(), group.end());
        report.collidingHomeSlugs.push_back(std::move(group));
    }
    std::sort(report.collidingHomeSlugs.begin(), report.collidingHomeSlugs.end());
    if (state.version <= 0) report.migratedFromVersion = state.version;
    if (state.version > AgentRosterState::currentVersion) report.unsupportedFutureVersion = state.version;
    state.version = std::max(state.version, AgentRosterState::currentVersion);
    result.state = std::move(state);
    return result;
}

}  // namespace tarvo
