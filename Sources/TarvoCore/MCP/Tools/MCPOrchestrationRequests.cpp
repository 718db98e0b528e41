#include "MCP/Tools/MCPOrchestrationRequests.hpp"

namespace tarvo {

JSONObject MCPLaunchedAgentSession::wireForm() const {
    return {{"sessionId", sessionID.text()},
            {"title", title},
            {"workspaceId", workspaceID.text()},
            {"agentId", agentID.text()},
            {"agentName", agentName},
            {"createdBy", provenance.wireForm()},
            {"launch", wireWord(launch)},
            {"command", JSONValue::optional(command)},
            {"detail", JSONValue::optional(detail)}};
}

}  // namespace tarvo
