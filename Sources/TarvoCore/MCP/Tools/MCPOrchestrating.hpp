#pragma once

#include "MCP/Tools/MCPOrchestrationRequests.hpp"

// What the host offers the tools that start agents and tidy the workspace. Each call is complete when it
// returns; what went wrong stands in its outcome.
namespace tarvo {

class MCPAgentLaunching {
  public:
    virtual ~MCPAgentLaunching() = default;
    virtual MCPAgentLaunchOutcome launchAgent(const MCPAgentLaunchRequest& request) = 0;
};

/// Acts on the workspace's own layout, whatever window shows it.
class MCPPaneArranging {
  public:
    virtual ~MCPPaneArranging() = default;
    virtual MCPArrangeOutcome arrangePanes(const MCPArrangeRequest& request) = 0;
};

class MCPSessionRetitling {
  public:
    virtual ~MCPSessionRetitling() = default;
    virtual MCPSessionRetitleOutcome retitleSession(const MCPSessionRetitleRequest& request) = 0;
};

/// Acts on the key window only, and only while it shows the request's workspace.
class MCPSurfaceFocusing {
  public:
    virtual ~MCPSurfaceFocusing() = default;
    virtual MCPFocusOutcome focusPane(const MCPFocusRequest& request) = 0;
    virtual MCPFocusOutcome focusBrowserWindow(const MCPFocusRequest& request) = 0;
};

}  // namespace tarvo
