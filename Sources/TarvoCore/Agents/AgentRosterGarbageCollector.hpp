#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Agents/AgentRosterRecovery.hpp"

namespace tarvo {

/// What the deletion of some agents comes to. All lists are sorted.
struct AgentRosterDeletionPlan {
    AgentRosterState remainingState{};
    std::vector<UUID> removedAgentIDs{};
    /// Asked for, and no agent has it.
    std::vector<UUID> unknownAgentIDs{};
    /// The homes that go with the agents, lower-cased.
    std::vector<std::string> homeSlugsToRemove{};
    /// Homes that stay since another agent uses them, lower-cased.
    std::vector<std::string> sharedHomeSlugsRetained{};
    std::vector<std::string> unsafeHomeSlugsRetained{};
    std::optional<std::int64_t> unsupportedFutureVersion{};
    /// Why nothing may be deleted.
    std::optional<AgentRosterRecoveryReport> blockingRecoveryReport{};

    [[nodiscard]] bool isSafeToApply() const { return !unsupportedFutureVersion && !blockingRecoveryReport; }

    bool operator==(const AgentRosterDeletionPlan&) const = default;
};

/// Decides what may be deleted. Any doubt about the roster, and nothing may.
namespace AgentRosterGarbageCollector {

[[nodiscard]] AgentRosterDeletionPlan deletionPlan(const AgentRosterState& state,
                                                   const std::set<UUID>& deleting);

/// Those of the directory names that this system made and that no agent's home has, sorted and each once.
[[nodiscard]] std::vector<std::string> orphanedHomeSlugs(const std::vector<std::string>& observedHomeSlugs,
                                                         const AgentRosterState& state);

}  // namespace AgentRosterGarbageCollector
}  // namespace tarvo
