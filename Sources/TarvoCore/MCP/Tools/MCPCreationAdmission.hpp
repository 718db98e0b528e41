#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "Agents/CreationDecision.hpp"
#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// A call that wants to create something.
struct MCPCreationAttempt {
    std::string_view tool;
    /// A null pointer for an unknown agent.
    const MCPCallerIdentity* caller;
    CreationAdmitting& governor;
    Milliseconds now;
    /// What is wrong with the arguments. It is told only to a caller that has a scope, and spends no budget.
    std::optional<std::string> argumentRefusal;
};

/// A creation that may go ahead: where, and with which stamp.
struct MCPCreationAdmission {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;

    bool operator==(const MCPCreationAdmission&) const = default;
};

/// The road that every creating tool takes before anything is created: scope, arguments, budget. The budget
/// is spent here, whatever becomes of the creation. A tool without a resource cannot run.
Result<MCPCreationAdmission, MCPToolOutcome> admitExternal(const MCPCreationAttempt& attempt,
                                                           std::optional<CreatableResource> resource);

}  // namespace tarvo
