#include "MCP/Tools/MCPPlanToolLogic.hpp"

#include <fmt/format.h>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using namespace MCPPlanToolLogic;

std::vector<MCPToolSchema> planSchemas() {
    return {
        MCPToolSchema::ofTool(
            "plan_begin", MCPToolSideEffect::write,
            "Announce a multi-step operation before you carry it out, so the user can watch it happen, stop "
            "it, and undo it. Call this when you are about to make several changes that only make sense "
            "together — opening two terminals and arranging them, or setting up a workspace for a task. Then "
            "make your ordinary tool calls: each one is recorded against this plan automatically. This does "
            "NOT run anything and grants you nothing; it makes what you are already allowed to do legible. "
            "The "
            "user may cancel at any point, after which your writes are refused and your reads still work — "
            "call plan_status if a call is refused unexpectedly. Close it with plan_end.",
            {{{"intent", "string",
               "One line, in the user's terms, describing what you are about to do. This is shown to them "
               "verbatim — write it for a person, not for a log."},
              {"steps", "array",
               fmt::format(
                   "The steps you intend to take, in order, as short strings. Up to {}. What actually "
                   "happens is recorded separately and shown next to this, so an honest list is worth "
                   "more to you than an optimistic one.",
                   maxDeclaredSteps)}},
             {"intent"}}),
        MCPToolSchema::ofTool(
            "plan_end", MCPToolSideEffect::write,
            "Close the multi-step operation you announced with plan_begin. Call it whether the plan "
            "succeeded "
            "or not — an unclosed plan sits in the user's UI looking like it is still going. Reports what "
            "actually ran.",
            {}),
        MCPToolSchema::ofTool(
            "plan_status", MCPToolSideEffect::read,
            "Read your current plan: what you announced, what has actually run, and whether the user has "
            "cancelled it. Call this when a write is refused unexpectedly — a cancelled plan refuses writes "
            "and allows reads, and this is how you find that out rather than retrying into a wall.",
            {}),
    };
}

Result<std::vector<std::string>, MCPToolOutcome> decodeSteps(const JSONObject& arguments) {
    std::vector<std::string> steps;
    const auto* value = arguments.find("steps");
    const auto* entries = value != nullptr ? value->arrayValue() : nullptr;
    if (entries == nullptr) return steps;
    if (entries->size() > maxDeclaredSteps) {
        return refuse(
            fmt::format("a plan may announce at most {} steps; {} is a log, not a plan a person can "
                        "read.",
                        maxDeclaredSteps, entries->size()));
    }
    for (const auto& entry : *entries) {
        const auto* text = entry.stringValue();
        if (text == nullptr) return refuse("every entry in steps must be a string.");
        if (!isBlank(*text)) steps.emplace_back(trimmed(*text));
    }
    for (const auto& step : steps) {
        if (hasMoreCharactersThan(step, maxStepCharacters)) {
            return refuse(fmt::format("each step must be at most {} characters.", maxStepCharacters));
        }
    }
    return steps;
}

}  // namespace

const std::vector<MCPToolSchema>& MCPPlanToolLogic::toolSchemas() {
    static const std::vector<MCPToolSchema> table = planSchemas();
    return table;
}

const MCPToolNames& MCPPlanToolLogic::toolNames() {
    static const MCPToolNames names = namesOf(toolSchemas());
    return names;
}

Result<MCPBeginPlanRequest, MCPToolOutcome> MCPPlanToolLogic::decodeBegin(const JSONObject& arguments,
                                                                          const MCPCallerIdentity* caller) {
    const auto workspaceID = MCPScopeRefusal::resolve(caller, "plan_begin");
    if (!workspaceID) return failure(workspaceID.error());
    auto intent = MCPToolArguments(arguments).text("intent");
    if (!intent) {
        return refuse(
            "intent is required: one line describing what you are about to do, written for the user "
            "to read.");
    }
    if (hasMoreCharactersThan(*intent, maxIntentCharacters)) {
        return refuse(fmt::format("intent must be at most {} characters. It is shown in a banner, not a log.",
                                  maxIntentCharacters));
    }
    auto steps = decodeSteps(arguments);
    if (!steps) return failure(std::move(steps).error());
    return MCPBeginPlanRequest{*workspaceID, *std::move(intent), *std::move(steps)};
}

MCPToolOutcome MCPPlanToolLogic::respondToBegin(const std::optional<MCPPlanRun>& run) {
    if (!run) {
        return MCPToolOutcome::error(
            "You already have a plan open. Close it with plan_end before announcing another — two "
            "overlapping "
            "plans would make the user's view of what you are doing meaningless.");
    }
    auto reply = run->wireForm();
    reply.set("detail",
              "The user can now see this plan and stop it. Make your ordinary tool calls; each is recorded "
              "against it. If a write is unexpectedly refused, call plan_status — they may have cancelled. "
              "Close it with plan_end.");
    return MCPToolOutcome::ok(std::move(reply));
}

MCPToolOutcome MCPPlanToolLogic::respondToEnd(const std::optional<MCPPlanRun>& run) {
    if (!run) return MCPToolOutcome::error("You have no open plan to close.");
    auto reply = run->wireForm();
    reply.set("detail", "Plan closed. " + run->progressLabel());
    return MCPToolOutcome::ok(std::move(reply));
}

MCPToolOutcome MCPPlanToolLogic::respondToStatus(const std::optional<MCPPlanRun>& run) {
    if (!run) {
        return MCPToolOutcome::ok(
            {{"open", false},
             {"detail",
              "You have no plan open. Announce one with plan_begin before a multi-step operation."}});
    }
    auto reply = run->wireForm();
    reply.set("open", run->state == MCPPlanRun::State::running);
    reply.set("detail", run->statusDetail());
    return MCPToolOutcome::ok(std::move(reply));
}

MCPToolOutcome MCPPlanToolLogic::cancelledRefusal(std::string_view tool) {
    return MCPToolOutcome::error(
        std::string(tool) +
        " was not run: the user cancelled the plan you are in the middle of. This is a decision, not a "
        "failure, "
        "and retrying will be refused the same way. Your reads still work — call plan_status, then tell the "
        "user what did and did not happen.");
}

}  // namespace tarvo
