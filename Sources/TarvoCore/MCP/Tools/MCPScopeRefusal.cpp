#include "MCP/Tools/MCPScopeRefusal.hpp"

#include <fmt/format.h>

namespace tarvo {

Result<UUID, MCPToolOutcome> MCPScopeRefusal::resolve(const MCPCallerIdentity* caller,
                                                      std::string_view tool) {
    if (caller == nullptr) return failure(unknownAgent());
    if (!caller->capabilities.isSkillEnabled(tool)) return failure(capabilityDisabled(tool));
    if (!caller->workspaceID) return failure(unresolvedWorkspace());
    return *caller->workspaceID;
}

MCPToolOutcome MCPScopeRefusal::unknownAgent() {
    return MCPToolOutcome::error("Unknown agent.");
}

MCPToolOutcome MCPScopeRefusal::capabilityDisabled(std::string_view tool) {
    return MCPToolOutcome::error(fmt::format("The {} capability is disabled for this agent.", tool));
}

MCPToolOutcome MCPScopeRefusal::unresolvedWorkspace() {
    return MCPToolOutcome::error(
        "This agent has no resolvable workspace: it is not pinned to one and no active workspace could be "
        "read. This is NOT an empty workspace — nothing was searched. Call workspace_current to see how "
        "scope "
        "is being resolved.");
}

MCPToolOutcome MCPScopeRefusal::outOfScope(std::string_view what, const UUID& requested, const UUID& scope) {
    return MCPToolOutcome::error(
        fmt::format("This agent is scoped to workspace {} and may not read {} {}, which belongs to another "
                    "workspace.",
                    scope.text(), what, requested.text()));
}

}  // namespace tarvo
