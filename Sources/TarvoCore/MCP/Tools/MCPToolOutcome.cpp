#include "MCP/Tools/MCPToolOutcome.hpp"

namespace tarvo {

MCPToolOutcome MCPToolOutcome::unknownTool(std::string_view tool) {
    return error("Unknown tool: " + std::string(tool));
}

MCPToolOutcome MCPToolOutcome::unavailable(std::string_view tool) {
    return error(std::string(tool) + " is unavailable in this TARVO instance.");
}

}  // namespace tarvo
