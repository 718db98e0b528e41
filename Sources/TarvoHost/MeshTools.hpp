#pragma once

#include <string>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "TarvoHost/MeshDesk.hpp"

namespace tarvo {

/// The tools with which agents see each other on the mesh, write and answer, and form channels.
namespace MeshTools {

const std::vector<MCPToolSchema>& toolSchemas();

[[nodiscard]] MCPToolOutcome call(const std::string& tool, const JSONObject& arguments,
                                  const MCPCallerIdentity& caller, MeshDesk& mesh);

}  // namespace MeshTools
}  // namespace tarvo
