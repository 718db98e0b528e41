#include "MCP/Tools/MCPPlanRollback.hpp"

#include <fmt/format.h>

namespace tarvo {
namespace {

std::string_view reasonWithoutInverse(std::string_view tool) {
    if (tool == "session_arrange") {
        return "arrangement is not recorded before it changes, so the previous layout cannot be restored";
    }
    if (tool == "session_update") {
        return "the pane's previous title is not recorded before it is replaced, so the old name cannot be "
               "put "
               "back automatically — call session_update again with it";
    }
    if (tool == "session_focus" || tool == "browser_focus") {
        return "it only moved the selection, which the user has since been free to change";
    }
    return "this tool declares no inverse, so what it changed stays changed";
}

}  // namespace

std::optional<std::string_view> MCPPlanRollback::argumentKey(std::string_view forInverse) {
    if (forInverse == "session_close") return "sessionId";
    if (forInverse == "browser_close_window") return "windowId";
    if (forInverse == "canvas_delete") return "canvasId";
    return std::nullopt;
}

MCPPlanRollbackPlan MCPPlanRollback::plan(const MCPPlanRun& run, const InverseFor& inverseFor) {
    MCPPlanRollbackPlan plan;
    for (auto step = run.steps.rbegin(); step != run.steps.rend(); ++step) {
        if (step->outcome != MCPPlanStep::Outcome::executed) continue;
        const auto giveUp = [&](std::string reason) {
            plan.notReversible.push_back({step->tool, std::move(reason)});
        };
        const auto inverse = inverseFor(step->tool);
        if (!inverse) {
            giveUp(std::string(reasonWithoutInverse(step->tool)));
            continue;
        }
        const auto key = argumentKey(*inverse);
        if (!key) {
            giveUp(fmt::format("its inverse {} takes an argument this rollback does not know how to supply",
                               *inverse));
        } else if (!step->surfaceID) {
            giveUp("it reported no id for what it created, so there is nothing to name");
        } else {
            plan.undos.push_back({std::string(*inverse), std::string(*key), *step->surfaceID, step->tool});
        }
    }
    return plan;
}

}  // namespace tarvo
