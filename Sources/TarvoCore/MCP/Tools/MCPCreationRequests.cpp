#include "MCP/Tools/MCPCreationRequests.hpp"

namespace tarvo {
namespace {

JSONValue createdBy(const std::optional<AgentSurfaceProvenance>& provenance) {
    return provenance ? JSONValue(provenance->wireForm()) : JSONValue();
}

}  // namespace

JSONObject MCPCreatedSurface::wireForm() const {
    return {{"id", id},
            {"title", title},
            {"workspaceId", workspaceID.text()},
            {"createdBy", createdBy(provenance)}};
}

JSONObject MCPOpenedBrowserWindow::wireForm() const {
    return {{"windowId", windowID.text()},       {"title", title},
            {"workspaceId", workspaceID.text()}, {"createdBy", createdBy(provenance)},
            {"runtime", wireWord(runtime)},      {"detail", JSONValue::optional(detail)}};
}

}  // namespace tarvo
