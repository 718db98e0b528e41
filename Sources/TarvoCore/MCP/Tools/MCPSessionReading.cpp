#include "MCP/Tools/MCPSessionReading.hpp"

namespace tarvo {
namespace {

JSONValue idText(const std::optional<UUID>& id) {
    return id ? JSONValue(id->text()) : JSONValue();
}

}  // namespace

JSONObject MCPWorktreeBinding::wireForm() const {
    return {{"worktreePath", worktreePath},
            {"repositoryPath", JSONValue::optional(repositoryPath)},
            {"branch", JSONValue::optional(branch)}};
}

JSONObject MCPSessionSnapshot::wireForm() const {
    return {{"sessionId", id.text()},
            {"title", title},
            {"sessionType", sessionType},
            {"kind", kind},
            {"workspaceId", idText(workspaceID)},
            {"workingDirectory", workingDirectory},
            {"agentId", idText(agentID)},
            {"agentName", JSONValue::optional(agentName)},
            {"isShellRunning", isShellRunning},
            {"status", status},
            {"processId", JSONValue::optional(processID)},
            {"worktree", worktree ? JSONValue(worktree->wireForm()) : JSONValue()}};
}

}  // namespace tarvo
