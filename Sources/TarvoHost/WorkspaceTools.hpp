#pragma once

#include <string>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "TarvoHost/AgentDirectory.hpp"

namespace tarvo {

/// The tools with which an agent learns where it works, and makes or renames a workspace. None of them moves
/// an agent from one to another.
namespace WorkspaceTools {

const std::vector<MCPToolSchema>& toolSchemas();

[[nodiscard]] MCPToolOutcome call(const std::string& tool, const JSONObject& arguments,
                                  const MCPCallerIdentity& caller, AgentDirectory& directory,
                                  const Clock& clock);

}  // namespace WorkspaceTools
}  // namespace tarvo
