#pragma once

#include <string_view>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// The refusals that every unit shares.
namespace MCPScopeRefusal {

/// The workspace that the caller may act in with this tool. The caller may be a null pointer.
Result<UUID, MCPToolOutcome> resolve(const MCPCallerIdentity* caller, std::string_view tool);

MCPToolOutcome unknownAgent();
MCPToolOutcome capabilityDisabled(std::string_view tool);
MCPToolOutcome unresolvedWorkspace();
/// `what` is a noun for what was asked for, such as "session".
MCPToolOutcome outOfScope(std::string_view what, const UUID& requested, const UUID& scope);

}  // namespace MCPScopeRefusal

}  // namespace tarvo
