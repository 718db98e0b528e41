#include "MCP/Tools/MCPPlanRun.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tarvo {
namespace {

std::string countedSteps(std::int64_t count) {
    return fmt::format("{} step{}", count, count == 1 ? "" : "s");
}

}  // namespace

std::int64_t MCPPlanRun::executedCount() const {
    return std::count_if(steps.begin(), steps.end(), [](const MCPPlanStep& step) {
        return step.outcome == MCPPlanStep::Outcome::executed;
    });
}

std::string MCPPlanRun::progressLabel() const {
    const auto recorded = static_cast<std::int64_t>(steps.size());
    switch (state) {
        case State::running: {
            if (declaredSteps.empty()) return countedSteps(executedCount()) + " done";
            const auto declared = static_cast<std::int64_t>(declaredSteps.size());
            return fmt::format("step {} of {}", std::min(declared, recorded + 1), declared);
        }
        case State::completed:
            return fmt::format("done — {} of {} ran", executedCount(), countedSteps(recorded));
        case State::cancelled:
            return "cancelled after " + countedSteps(executedCount());
        case State::rolledBack:
            break;
    }
    return "rolled back";
}

std::string MCPPlanRun::statusDetail() const {
    switch (state) {
        case State::running:
            return "This plan is running: " + progressLabel() + ".";
        case State::completed:
            return "This plan is closed: " + progressLabel() + ".";
        case State::cancelled:
            return "The user CANCELLED this plan. Your writes are being refused; your reads still work. Do "
                   "not "
                   "retry the refused calls. Tell the user what did and did not happen, and ask what they "
                   "want "
                   "instead.";
        case State::rolledBack:
            break;
    }
    return "The user cancelled this plan and rolled it back: the surfaces it created have been removed. Do "
           "not "
           "recreate them without being asked. Tell the user what was undone.";
}

JSONObject MCPPlanRun::wireForm() const {
    JSONArray happened;
    for (const auto& step : steps) {
        happened.push_back(JSONObject{{"tool", step.tool},
                                      {"summary", step.summary},
                                      {"outcome", wireWord(step.outcome)},
                                      {"surfaceId", JSONValue::optional(step.surfaceID)}});
    }
    return {{"planId", id},
            {"intent", intent},
            {"state", wireWord(state)},
            {"declaredSteps", JSONArray(declaredSteps.begin(), declaredSteps.end())},
            {"attempted", steps.size()},
            {"executed", executedCount()},
            {"steps", std::move(happened)},
            {"progress", progressLabel()}};
}

}  // namespace tarvo
