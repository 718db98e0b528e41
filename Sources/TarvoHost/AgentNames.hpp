#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentRosterRecord.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// How a person names the agent that they mean.
namespace AgentNames {

/// What a name reads as: names with the same likeness could be taken for each other, as "Zoë" and "ZOE" are.
[[nodiscard]] std::string likeness(std::string_view name);

/// By id, else by name. The error is words for a person; it lists the ids when several have the name.
[[nodiscard]] Result<AgentRosterRecord, std::string> find(const std::vector<AgentRosterRecord>& among,
                                                          const std::string& named);

/// The agent's name for a command line, quoted where the shell would split it; its id where another agent has
/// the name.
[[nodiscard]] std::string argument(const AgentRosterRecord& agent,
                                   const std::vector<AgentRosterRecord>& among);

}  // namespace AgentNames
}  // namespace tarvo
