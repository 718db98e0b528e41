#pragma once

#include <optional>
#include <string>

#include "Agents/A2ACapabilityOverrides.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// How a call's workspace was arrived at. Tools that report scope answer the word.
enum class MCPScopeResolution { pinnedToAgent, originSession, activeWorkspaceFallback, unresolved };

template <>
inline constexpr auto wire<MCPScopeResolution> =
    words<MCPScopeResolution>({{MCPScopeResolution::pinnedToAgent, "pinned_to_agent"},
                               {MCPScopeResolution::originSession, "origin_session"},
                               {MCPScopeResolution::activeWorkspaceFallback, "active_workspace_fallback"},
                               {MCPScopeResolution::unresolved, "unresolved"}});

/// The agent behind a call, as the host makes it out.
struct MCPCallerIdentity {
    UUID agentID;
    std::string name;
    /// The workspace that the call is scoped to, absent when none could be resolved.
    std::optional<UUID> workspaceID;
    MCPScopeResolution scopeResolution = MCPScopeResolution::unresolved;
    /// The tools that are disabled for this agent are its `disabledSkillIDs`.
    A2ACapabilityOverrides capabilities;

    bool operator==(const MCPCallerIdentity&) const = default;
};

}  // namespace tarvo
