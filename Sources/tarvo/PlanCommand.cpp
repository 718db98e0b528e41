#include <fmt/format.h>

#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

using printing::plain;

int listPlans(const HostPaths& paths, bool json) {
    const auto print = [](const std::vector<MCPPlanRun>& plans) {
        if (plans.empty()) printing::line("No plan is open.");
        for (const auto& run : plans) {
            printing::line(fmt::format("{}  {}: {} ({}, {})", run.id, plain(run.agentName), plain(run.intent),
                                       wireWord(run.state), run.progressLabel()));
            for (const auto& step : run.declaredSteps) printing::line("    announced  " + plain(step));
            for (const auto& step : run.steps) {
                printing::line(fmt::format("    {:<9}  {}", wireWord(step.outcome), plain(step.summary)));
            }
        }
    };
    return printing::list<std::vector<MCPPlanRun>>(paths, {.operation = "plans"}, json, print);
}

int changePlan(const HostPaths& paths, const std::string& action, const std::string& id) {
    return printing::report(
        OperatorClient(paths).ask<OperatorLines>({.operation = "plan." + action, .id = id}));
}

}  // namespace tarvo::commands
