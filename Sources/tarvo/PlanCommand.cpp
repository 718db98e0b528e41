#include <fmt/format.h>

#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

using printing::plain;

int listPlans(const HostPaths& paths, bool json) {
    const auto plans = OperatorClient(paths).ask<std::vector<MCPPlanRun>>({.operation = "plans"});
    if (!plans) return printing::report(plans.error());
    if (json) {
        printing::line(encodeJSON(*plans, {.pretty = true}));
        return succeeded;
    }
    if (plans->empty()) printing::line("No plan is open.");
    for (const auto& run : *plans) {
        printing::line(fmt::format("{}  {}: {} ({}, {})", run.id, plain(run.agentName), plain(run.intent),
                                   wireWord(run.state), run.progressLabel()));
        for (const auto& step : run.declaredSteps) printing::line("    announced  " + plain(step));
        for (const auto& step : run.steps) {
            printing::line(fmt::format("    {:<9}  {}", wireWord(step.outcome), plain(step.summary)));
        }
    }
    return succeeded;
}

int changePlan(const HostPaths& paths, const std::string& action, const std::string& id) {
    const auto done = OperatorClient(paths).ask<OperatorLines>({.operation = "plan." + action, .id = id});
    if (!done) return printing::report(done.error());
    for (const auto& text : done->lines) printing::line(plain(text));
    return succeeded;
}

}  // namespace tarvo::commands
