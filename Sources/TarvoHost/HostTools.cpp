#include "TarvoHost/HostTools.hpp"

#include "MCP/Tools/MCPCreationToolLogic.hpp"
#include "MCP/Tools/MCPOrchestrationToolLogic.hpp"
#include "MCP/Tools/MCPPlanToolLogic.hpp"
#include "MCP/Tools/MCPRepositoryToolLogic.hpp"
#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPSessionToolLogic.hpp"
#include "TarvoHost/CanvasTools.hpp"
#include "TarvoHost/MeshTools.hpp"
#include "TarvoHost/WorkspaceTools.hpp"
#include "TarvoHost/WorktreeTools.hpp"

namespace tarvo {
namespace {

using UnitCall =
    std::function<MCPToolOutcome(const std::string&, const JSONObject&, const MCPCallerIdentity&)>;

MCPToolOutcome callPlanTool(PlanKeeper& plans, const std::string& tool, const JSONObject& arguments,
                            const MCPCallerIdentity& caller) {
    if (tool == "plan_begin") {
        const auto asked = MCPPlanToolLogic::decodeBegin(arguments, &caller);
        if (!asked) return asked.error();
        const auto begun = plans.begin(*asked, caller.agentID, caller.name);
        if (!begun)
            return MCPToolOutcome::error("plan_begin was not run: the plan could not be recorded (" +
                                         begun.error() + ").");
        return MCPPlanToolLogic::respondToBegin(*begun);
    }
    if (auto scope = MCPScopeRefusal::resolve(&caller, tool); !scope) return scope.error();
    if (tool == "plan_end") return MCPPlanToolLogic::respondToEnd(plans.end(caller.agentID));
    if (tool == "plan_status") return MCPPlanToolLogic::respondToStatus(plans.run(caller.agentID));
    return MCPToolOutcome::unknownTool(tool);
}

ToolUnit unit(const std::vector<MCPToolSchema>& schemas, UnitCall call) {
    return {.schemas = schemas, .call = std::move(call), .inverseTool = nullptr};
}

}  // namespace

std::vector<ToolUnit> HostTools::units(const Parts& parts) {
    auto creation = unit(MCPCreationToolLogic::toolSchemas(),
                         [parts](const auto& tool, const auto& arguments, const auto& caller) {
                             return MCPCreationToolLogic::call({.name = tool,
                                                                .arguments = arguments,
                                                                .caller = &caller,
                                                                .governor = parts.agents.governor,
                                                                .now = parts.agents.clock.now(),
                                                                .sessions = &parts.sessionMaking,
                                                                .browser = &parts.browserMaking,
                                                                .canvases = &parts.canvasMaking,
                                                                .bits = &parts.bitMaking});
                         });
    creation.inverseTool = &MCPCreationToolLogic::inverseTool;
    auto orchestration = unit(MCPOrchestrationToolLogic::toolSchemas(),
                              [parts](const auto& tool, const auto& arguments, const auto& caller) {
                                  return MCPOrchestrationToolLogic::call({.name = tool,
                                                                          .arguments = arguments,
                                                                          .caller = &caller,
                                                                          .governor = parts.agents.governor,
                                                                          .now = parts.agents.clock.now(),
                                                                          .launcher = &parts.launching,
                                                                          .arranger = &parts.arranging,
                                                                          .retitler = &parts.retitling,
                                                                          .focuser = &parts.focusing});
                              });
    orchestration.inverseTool = &MCPOrchestrationToolLogic::inverseTool;
    auto planning = unit(MCPPlanToolLogic::toolSchemas(),
                         [parts](const auto& tool, const auto& arguments, const auto& caller) {
                             return callPlanTool(parts.plans, tool, arguments, caller);
                         });
    planning.isAboutPlans = true;
    return {
        std::move(creation),
        std::move(orchestration),
        std::move(planning),
        unit(CanvasTools::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return CanvasTools::call(tool, arguments, caller, parts.canvases);
             }),
        unit(AgentTools::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return AgentTools::call(tool, arguments, caller, parts.agents);
             }),
        unit(WorkspaceTools::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return WorkspaceTools::call(tool, arguments, caller, parts.agents.directory,
                                             parts.agents.clock);
             }),
        unit(MCPSessionToolLogic::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return MCPSessionToolLogic::call(tool, arguments, &caller, &parts.sessions);
             }),
        unit(MCPRepositoryToolLogic::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return MCPRepositoryToolLogic::call(tool, arguments, &caller, &parts.repositories,
                                                     MCPGitLayoutFileSystem::live());
             }),
        unit(WorktreeTools::toolSchemas(),
             [parts](const auto& tool, const auto& arguments, const auto& caller) {
                 return WorktreeTools::call(tool, arguments, caller, {parts.repositories, parts.git});
             }),
        unit(MeshTools::toolSchemas(), [parts](const auto& tool, const auto& arguments, const auto& caller) {
            return MeshTools::call(tool, arguments, caller, parts.mesh);
        })};
}

}  // namespace tarvo
