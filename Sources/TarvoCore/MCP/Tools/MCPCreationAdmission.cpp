#include "MCP/Tools/MCPCreationAdmission.hpp"

#include "MCP/Tools/MCPScopeRefusal.hpp"

namespace tarvo {

Result<MCPCreationAdmission, MCPToolOutcome> admitExternal(const MCPCreationAttempt& attempt,
                                                           std::optional<CreatableResource> resource) {
    const auto workspaceID = MCPScopeRefusal::resolve(attempt.caller, attempt.tool);
    if (!workspaceID) return failure(workspaceID.error());
    if (attempt.argumentRefusal) return failure(MCPToolOutcome::error(*attempt.argumentRefusal));

    const std::string tool(attempt.tool);
    if (!resource) {
        return failure(MCPToolOutcome::error(tool + " has no creation budget defined and cannot run."));
    }
    const auto& caller = *attempt.caller;
    CreationRequest request;
    request.requester.agentID = caller.agentID.text();
    request.resource = *resource;
    request.timestampMS = attempt.now;
    const auto decision = attempt.governor.admit(request);
    if (!decision) return failure(MCPToolOutcome::error(tool + " was not run: " + decision.error()));
    if (const auto& denial = decision->denial()) return failure(MCPToolOutcome::error(denial->message()));

    return MCPCreationAdmission{*workspaceID, {caller.agentID, caller.name, tool, attempt.now}};
}

}  // namespace tarvo
