#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/CreationLimit.hpp"
#include "MCP/Tools/MCPCreationAdmission.hpp"
#include "MCP/Tools/MCPOrchestrating.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"

namespace tarvo {

/// One call of a tool that starts an agent or tidies the workspace, with what it may reach. The interfaces
/// that the running host has not supplied are null pointers, and so is the caller when the agent is unknown.
struct MCPOrchestrationCall {
    std::string_view name;
    const JSONObject& arguments;
    const MCPCallerIdentity* caller;
    CreationAdmitting& governor;
    Milliseconds now;
    MCPAgentLaunching* launcher;
    MCPPaneArranging* arranger;
    MCPSessionRetitling* retitler;
    MCPSurfaceFocusing* focuser;
};

/// One agent starts another, arranges panes, renames a pane, and selects a pane or browser window in the
/// window that the person looks at, never in one that they can't see.
namespace MCPOrchestrationToolLogic {

inline constexpr std::int64_t minGridColumns = 1;
inline constexpr std::int64_t maxGridColumns = 4;
inline constexpr std::size_t maxTitleCharacters = 200;
/// The tools that spend budget.
inline constexpr std::array<std::string_view, 1> creationToolNames{"agent_launch"};

const std::vector<MCPToolSchema>& toolSchemas();
const MCPToolNames& toolNames();

MCPToolOutcome call(const MCPOrchestrationCall& call);

/// The budget that a tool draws on; nothing for one that creates nothing here.
std::optional<CreatableResource> resource(std::string_view createdBy);
/// The tool that undoes another; nothing for one that has none here.
std::optional<std::string_view> inverseTool(std::string_view tool);

/// Budget is spent by a request that comes out of this.
Result<MCPAgentLaunchRequest, MCPToolOutcome> decodeAgentLaunch(const MCPOrchestrationCall& call);
Result<MCPArrangeRequest, MCPToolOutcome> decodeArrange(const JSONObject& arguments,
                                                        const MCPCallerIdentity* caller);
Result<MCPSessionRetitleRequest, MCPToolOutcome> decodeRetitle(const JSONObject& arguments,
                                                               const MCPCallerIdentity* caller);
/// `key` names the argument that holds the target's id.
Result<MCPFocusRequest, MCPToolOutcome> decodeFocus(const JSONObject& arguments, std::string_view key,
                                                    const MCPCallerIdentity* caller, std::string_view tool);

/// What the model is told to do with the session that it launched.
std::string nextStep(const MCPLaunchedAgentSession& session);

MCPToolOutcome respondToLaunch(const MCPAgentLaunchOutcome& outcome);
MCPToolOutcome respondToArrange(const MCPArrangeOutcome& outcome, const UUID& scope);
MCPToolOutcome respondToRetitle(const MCPSessionRetitleOutcome& outcome, const UUID& sessionID,
                                const UUID& scope);
/// `what` is the noun of the target: "session" or "browser window".
MCPToolOutcome respondToFocus(const MCPFocusOutcome& outcome, const UUID& scope, std::string_view what);

}  // namespace MCPOrchestrationToolLogic

}  // namespace tarvo
