#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/CreationDecision.hpp"
#include "Agents/CreationLimit.hpp"
#include "JSON/JSONForms.hpp"

namespace tarvo {

/// Which agents were created by which agents. One that a person made has no entry.
struct AgentCreationLineage {
    std::map<std::string, std::string> creatorByAgent;

    void recordAgentCreated(std::string_view agentID, std::string_view by);
    [[nodiscard]] std::optional<std::string> creator(std::string_view of) const;
    [[nodiscard]] bool wasCreatedByAgent(std::string_view agentID) const;
    /// Ascending.
    [[nodiscard]] std::vector<std::string> recordedAgentIDs() const;

    bool operator==(const AgentCreationLineage&) const = default;
};

template <>
inline constexpr auto wire<AgentCreationLineage> = record(required("creatorByAgent",
                                                                   &AgentCreationLineage::creatorByAgent));

/// The one admission in front of everything that agents create, with three brakes of which none knows the
/// others: a rate within a sliding window, a cap for life that nothing resets, and a depth of one (an agent
/// that an agent created creates no agents). Agents share no budget, and neither do resources.
///
/// A plain value without a clock: the same request against the same state gives the same answer. The owner
/// keeps it in one place and lets one `admit` finish before the next begins. A sum of times beyond 64 bits is
/// a programming fault and ends the program.
class AgentCreationGovernor {
  public:
    /// With the default limits.
    AgentCreationGovernor() : AgentCreationGovernor(CreationLimitTable::default_()) {}
    explicit AgentCreationGovernor(CreationLimitTable limits, AgentCreationLineage lineage = {});

    /// May be replaced at any time; counts stay.
    CreationLimitTable limits;
    AgentCreationLineage lineage;

    /// Changes nothing.
    [[nodiscard]] CreationDecision decide(const CreationRequest& request) const;
    /// The same decision; if it allows, the budget is spent, whatever becomes of the creation.
    CreationDecision admit(const CreationRequest& request);

    /// How many the agent was admitted in its life.
    [[nodiscard]] std::int64_t creationCount(std::string_view agentID, CreatableResource resource) const;
    [[nodiscard]] std::int64_t remainingCap(std::string_view agentID, CreatableResource resource) const;
    [[nodiscard]] std::int64_t remainingInInterval(std::string_view agentID, CreatableResource resource,
                                                   Milliseconds atMS) const;
    /// For an agent whose origin is learned otherwise than through `admit`.
    void recordAgentCreated(std::string_view agentID, std::string_view by);

    static constexpr auto wireForm() {
        return record(required("limits", &AgentCreationGovernor::limits),
                      required("lineage", &AgentCreationGovernor::lineage),
                      required("recentCreations", &AgentCreationGovernor::recentCreations_),
                      required("totalCreations", &AgentCreationGovernor::totalCreations_));
    }

    bool operator==(const AgentCreationGovernor&) const = default;

  private:
    [[nodiscard]] std::vector<Milliseconds> window(const std::string& key, Milliseconds end,
                                                   std::int64_t intervalMS) const;
    [[nodiscard]] std::int64_t total(const std::string& key) const;

    // Both by agent identifier, U+0001, resource word.
    std::map<std::string, std::vector<Milliseconds>> recentCreations_;
    std::map<std::string, std::int64_t> totalCreations_;
};

template <>
inline constexpr auto wire<AgentCreationGovernor> = AgentCreationGovernor::wireForm();

}  // namespace tarvo
