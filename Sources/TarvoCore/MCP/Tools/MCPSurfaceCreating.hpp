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
    /// The errors are sentences for the model that tell why.
    template <class T>
    using Answer = Result<T, std::string>;

    virtual std::vector<MCPTitledCandidate> canvases(const UUID& workspaceID) = 0;
    /// One that exists, as it stands; the error is about one that exists and cannot be used.
    virtual Answer<std::optional<MCPCreatedSurface>> canvas(const std::string& id,
                                                            const UUID& workspaceID) = 0;
    virtual Answer<std::optional<MCPCreatedSurface>> createCanvas(const MCPCreateCanvasRequest& request) = 0;
    /// With an error the canvas is still there.
    virtual Answer<MCPSurfaceCloseOutcome> deleteCanvas(const std::string& id, const UUID& scope) = 0;
};

class MCPBitCreating {
  public:
    virtual ~MCPBitCreating() = default;
    virtual std::optional<MCPCreatedSurface> createBit(const MCPCreateBitRequest& request) = 0;
};

}  // namespace tarvo
