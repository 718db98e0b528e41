#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/GovernorKeeper.hpp"
#include "TarvoHost/ProviderShelf.hpp"

namespace tarvo {

/// The tools with which agents learn of each other, make one, and tell who they are themselves. An agent
/// chooses neither a mode nor a capability nor a workspace, for itself or for another.
namespace AgentTools {

/// What the tools work on; all of it must outlive their calls.
struct Parts {
    AgentDirectory& directory;
    ProviderShelf& providers;
    GovernorKeeper& governor;
    const Clock& clock;
    std::function<bool(const UUID& agentID)> hasRunningSession;
    /// For an agent that was just made. The error is a clause.
    std::function<Result<void, std::string>(const AgentRosterRecord& agent)> issueCredentials;
};

inline constexpr std::size_t pageSize = 100;

const std::vector<MCPToolSchema>& toolSchemas();

[[nodiscard]] MCPToolOutcome call(const std::string& tool, const JSONObject& arguments,
                                  const MCPCallerIdentity& caller, const Parts& parts);

}  // namespace AgentTools
}  // namespace tarvo
