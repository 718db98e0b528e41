#pragma once

#include <string>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "TarvoHost/CanvasShelf.hpp"

namespace tarvo {

/// The tools with which agents draw on canvases and look at them.
///
/// Every answer is bounded and names the revision. A change is answered with what changed and with what a
/// careful eye would flag about it, never with the scene; longer reads come in pages. What canvases say is
/// content of others and is marked so.
namespace CanvasTools {

const std::vector<MCPToolSchema>& toolSchemas();

[[nodiscard]] MCPToolOutcome call(const std::string& tool, const JSONObject& arguments,
                                  const MCPCallerIdentity& caller, CanvasShelf& canvases);

}  // namespace CanvasTools
}  // namespace tarvo
