#pragma once

#include <vector>

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "MCP/Tools/MCPRepositoryReading.hpp"
#include "MCP/Tools/MCPSessionReading.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "TarvoHost/AgentTools.hpp"
#include "TarvoHost/CanvasShelf.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/PlanKeeper.hpp"
#include "TarvoHost/ToolDesk.hpp"
#include "Worktrees/GitRunner.hpp"

namespace tarvo {

/// Every unit of tools that agents are served, each with what it may reach.
namespace HostTools {

/// All must outlive the units.
struct Parts {
    /// What the tools about agents reach; its clock and governor are everybody's.
    AgentTools::Parts agents;
    PlanKeeper& plans;
    MCPSessionCreating& sessionMaking;
    MCPBrowserWindowCreating& browserMaking;
    MCPCanvasCreating& canvasMaking;
    MCPBitCreating& bitMaking;
    CanvasShelf& canvases;
    MCPAgentLaunching& launching;
    MCPPaneArranging& arranging;
    MCPSessionRetitling& retitling;
    MCPSurfaceFocusing& focusing;
    MCPSessionReading& sessions;
    MCPRepositoryReading& repositories;
    GitRunner& git;
    MeshDesk& mesh;
};

std::vector<ToolUnit> units(const Parts& parts);

}  // namespace HostTools
}  // namespace tarvo
