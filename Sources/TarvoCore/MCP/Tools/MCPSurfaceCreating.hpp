#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MCP/Tools/MCPCreationRequests.hpp"
#include "MCP/Tools/MCPTitleMatching.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

// What the host offers the creating tools, a window or store behind each. An operation that gives nothing
// could not do what was asked; a `scope` is the workspace outside of which nothing may be closed.
namespace tarvo {

class MCPSessionCreating {
  public:
    virtual ~MCPSessionCreating() = default;
    virtual std::optional<MCPCreatedSurface> createSession(const MCPCreateSessionRequest& request) = 0;
    virtual MCPSurfaceCloseOutcome closeSession(const UUID& id, const UUID& scope) = 0;
};

class MCPBrowserWindowCreating {
  public:
    virtual ~MCPBrowserWindowCreating() = default;
    virtual std::vector<MCPBrowserWindowCandidate> browserWindows(const UUID& workspaceID) = 0;
    /// One that exists, as it stands.
    virtual std::optional<MCPOpenedBrowserWindow> browserWindow(const UUID& id) = 0;
    virtual std::optional<MCPOpenedBrowserWindow> openBrowserWindow(
        const MCPOpenBrowserWindowRequest& request) = 0;
    virtual MCPSurfaceCloseOutcome closeBrowserWindow(const UUID& id, const UUID& scope) = 0;
};

class MCPCanvasCreating {
  public:
    virtual ~MCPCanvasCreating() = default;
    virtual std::vector<MCPTitledCandidate> canvases(const UUID& workspaceID) = 0;
    /// One that exists, as it stands.
    virtual std::optional<MCPCreatedSurface> canvas(const std::string& id, const UUID& workspaceID) = 0;
    virtual std::optional<MCPCreatedSurface> createCanvas(const MCPCreateCanvasRequest& request) = 0;
    /// The error is a sentence that tells why the canvas could not be deleted; it is still there then.
    virtual Result<MCPSurfaceCloseOutcome, std::string> deleteCanvas(const std::string& id,
                                                                     const UUID& scope) = 0;
};

class MCPBitCreating {
  public:
    virtual ~MCPBitCreating() = default;
    virtual std::optional<MCPCreatedSurface> createBit(const MCPCreateBitRequest& request) = 0;
};

}  // namespace tarvo
