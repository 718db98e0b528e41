#include "TarvoHost/ToolDesk.hpp"

#include "Agents/MCPToolNameHistory.hpp"
#include "MCP/Tools/MCPAutonomyGate.hpp"
#include "MCP/Tools/MCPPlanRollback.hpp"
#include "Platform/SHA256.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxSummaryValueCharacters = 80;

bool isRead(const MCPToolSchema& schema) {
    return schema.sideEffects == MCPToolSideEffect::none || schema.sideEffects == MCPToolSideEffect::read;
}

/// The tool as the protocol lists it (Model Context Protocol, "Tools").
std::string listed(const MCPToolSchema& schema) {
    const bool destroys = schema.sideEffects == MCPToolSideEffect::destructive;
    const JSONObject tool{
        {"name", schema.name},
        {"description", schema.description},
        {"inputSchema", schema.input.jsonObject()},
        {"annotations", JSONObject{{"readOnlyHint", isRead(schema)}, {"destructiveHint", destroys}}}};
    std::string json;
    JSONWriter(json).value(JSONValue(tool));
    return json;
}

std::string digestOf(const JSONObject& arguments) {
    return SHA256::hexText(SHA256::digest(JSONValue(arguments).serialized()));
}

std::string minutes(std::int64_t ms) {
    const auto count = std::max<std::int64_t>(1, (ms + 30'000) / 60'000);
    return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

/// The id of what a call created, if it created it: what stood there before is not the plan's to undo.
std::optional<std::string> createdSurface(const MCPToolOutcome& outcome) {
    const auto* payload = outcome.payload();
    if (payload == nullptr) return std::nullopt;
    if (const auto* reused = payload->find("reused"); reused != nullptr && reused->boolValue() == true)
        return std::nullopt;
    for (const auto* key : {"id", "windowId", "sessionId"}) {
        const auto* id = payload->find(key);
        if (id != nullptr && id->stringValue() != nullptr) return *id->stringValue();
    }
    return std::nullopt;
}

}  // namespace

ToolDesk::ToolDesk(Parts parts, std::vector<ToolUnit> units)
    : parts_(std::move(parts)), units_(std::move(units)) {
    for (const auto& unit : units_) {
        for (const auto& schema : unit.schemas) {
            tools_.emplace(schema.name, Tool{&schema, &unit, listed(schema)});
            turns_[schema.name];
        }
    }
}

std::string ToolDesk::toolsJSON(const MCPCallerIdentity& caller) const {
    std::string json = "[";
    for (const auto& [name, tool] : tools_) {
        if (!caller.capabilities.isSkillEnabled(tool.schema->requiredCapability.value_or(name))) continue;
        if (json.size() > 1) json += ',';
        json += tool.json;
    }
    return json + "]";
}

const MCPToolSchema* ToolDesk::schema(std::string_view name) const {
    const auto tool = tools_.find(name);
    return tool != tools_.end() ? tool->second.schema : nullptr;
}

std::vector<const MCPToolSchema*> ToolDesk::schemas() const {
    std::vector<const MCPToolSchema*> schemas;
    for (const auto& [name, tool] : tools_) schemas.push_back(tool.schema);
    return schemas;
}

ToolPolicy ToolDesk::policy(const MCPToolSchema& schema) const {
    if (const auto chosen = parts_.directory.toolPolicy(schema.name)) return *chosen;
    return MCPAutonomyGate::defaultToolPolicy(schema.name,
                                              MCPAutonomyGate::sensitivity(wireWord(schema.sideEffects)),
                                              schema.approvalLevel == MCPToolApprovalLevel::user);
}

std::string ToolDesk::summary(const MCPToolSchema& schema, const JSONObject& arguments) const {
    std::string line = schema.name;
    // Only what the tool reads: any other argument changes nothing, and its name is the agent's to make up.
    for (const auto& property : schema.input.properties) {
        const auto* value = arguments.find(property.name);
        if (value == nullptr) continue;
        const auto* string = value->stringValue();
        auto text = string != nullptr ? *string : value->serialized();
        if (hasMoreCharactersThan(text, maxSummaryValueCharacters)) {
            text = std::string(prefixOfCharacters(text, maxSummaryValueCharacters)) + "…";
        }
        // Written as JSON, so that a line stays a line and no control character reaches a terminal.
        line += " " + property.name + "=" + JSONValue(text).serialized();
        const auto title = string != nullptr ? parts_.titleOf(*string) : std::nullopt;
        if (title) line += " (" + JSONValue(*title).serialized() + ")";
    }
    return line;
}

ToolDesk::Verdict ToolDesk::askPerson(const Tool& tool, const JSONObject& arguments, const ToolCaller& caller,
                                      HTTPClientPresence& client, const std::string& digest,
                                      const std::string& reason) {
    const auto& name = tool.schema->name;
    const auto asked = parts_.approvals.ask({caller.identity.agentID, caller.identity.name, name, digest,
                                             summary(*tool.schema, arguments), reason},
                                            client);
    switch (asked.verdict) {
        case ApprovalDesk::Verdict::approved:
            return {std::nullopt, MCPPlanStep::Outcome::executed, "approved", asked.id};
        case ApprovalDesk::Verdict::rejected:
            return {
                MCPToolOutcome::error(
                    name + " was not run: the person rejected it in TARVO (request " + asked.id +
                    "). This is a decision, not a failure, and the same call will be refused the same way. "
                    "Tell the person what this leaves undone, and ask what they want instead."),
                MCPPlanStep::Outcome::refused, "rejected", asked.id};
        case ApprovalDesk::Verdict::undecided:
            return {
                MCPToolOutcome::error(
                    name + " was not run yet: it waits for a person's approval in TARVO as request " +
                    asked.id + ". The request stands for another " + minutes(asked.timeLeftMS) +
                    ". Ask the person to decide it (tarvo approvals), then call " + name +
                    " again with the same arguments: that rejoins this request, and once approved the call "
                    "runs, once. Other arguments make another request."),
                MCPPlanStep::Outcome::refused, "undecided", asked.id};
        case ApprovalDesk::Verdict::withdrawn:
            return {MCPToolOutcome::error(name +
                                          " was not run: its client went away while it waited for approval."),
                    MCPPlanStep::Outcome::refused, "withdrawn", asked.id};
        case ApprovalDesk::Verdict::tooMany:
            return {MCPToolOutcome::error(
                        name + " was not run: " + std::to_string(ApprovalDesk::maxOpenPerAgent) +
                        " of your requests already wait for a person's approval in TARVO, and no more are "
                        "taken. Ask "
                        "the person to decide those (tarvo approvals) instead of making further calls."),
                    MCPPlanStep::Outcome::refused, "refused"};
        case ApprovalDesk::Verdict::closed:
            break;
    }
    return {MCPToolOutcome::error(name +
                                  " was not run: TARVO is shutting down. Call it again once TARVO is back."),
            MCPPlanStep::Outcome::refused, "withdrawn", asked.id};
}

ToolDesk::Verdict ToolDesk::judge(const Tool& tool, const JSONObject& arguments, const ToolCaller& caller,
                                  HTTPClientPresence& client, const std::string& digest) {
    const auto& schema = *tool.schema;
    const auto decided = [&](AgentAutonomyMode mode) {
        return MCPAutonomyGate::decide(
            {.tool = schema.name,
             .sensitivity = MCPAutonomyGate::sensitivity(wireWord(schema.sideEffects)),
             .mode = mode,
             .toolPolicy = policy(schema),
             .declaresUserApproval = schema.approvalLevel == MCPToolApprovalLevel::user});
    };
    const auto blocked = [](const AutonomyGateDecision::Blocked& why) {
        return Verdict{MCPToolOutcome::error(why.reason), MCPPlanStep::Outcome::refused, "blocked"};
    };
    const auto collected = [](const AutonomyGateDecision::Collected& why) {
        return Verdict{MCPToolOutcome::error(why.reason), MCPPlanStep::Outcome::collected, "collected"};
    };
    const auto isCancelled = [&] {
        return !isRead(schema) && parts_.plans.refusesWrites(caller.identity.agentID);
    };
    const auto cancelled = [&] {
        return Verdict{MCPPlanToolLogic::cancelledRefusal(schema.name), MCPPlanStep::Outcome::cancelled,
                       "cancelled"};
    };
    // What a person has changed about the agent while the call waited holds for it as well.
    const auto afterWait = [&](Verdict approved) {
        const auto agent = parts_.directory.agent(caller.identity.agentID);
        if (!agent)
            return Verdict{
                MCPToolOutcome::error(schema.name + " was not run: the user removed you from TARVO "
                                                    "while it waited for approval."),
                MCPPlanStep::Outcome::refused, "removed", approved.approval};
        const auto now = decided(agent->autonomyMode);
        if (const auto* why = std::get_if<AutonomyGateDecision::Blocked>(&now.verdict)) return blocked(*why);
        if (const auto* why = std::get_if<AutonomyGateDecision::Collected>(&now.verdict))
            return collected(*why);
        return isCancelled() ? cancelled() : std::move(approved);
    };
    return std::visit(overloaded{
                          blocked,
                          collected,
                          [&](const AutonomyGateDecision::NeedsApproval& needs) {
                              // Nobody is asked about what a cancelled plan refuses anyway, be it cancelled
                              // before or during the wait.
                              if (isCancelled()) return cancelled();
                              auto verdict = askPerson(tool, arguments, caller, client, digest, needs.reason);
                              return verdict.refusal ? verdict : afterWait(std::move(verdict));
                          },
                          [&](const AutonomyGateDecision::Allow&) {
                              return isCancelled()
                                         ? cancelled()
                                         : Verdict{std::nullopt, MCPPlanStep::Outcome::executed, "allow"};
                          },
                      },
                      decided(caller.mode).verdict);
}

MCPToolOutcome ToolDesk::run(const Tool& tool, const JSONObject& arguments, const MCPCallerIdentity& caller,
                             const Run& instead) {
    if (instead) return instead(caller);
    const auto& name = tool.schema->name;
    std::unique_lock<std::mutex> turn;
    // A creating tool looks for what exists before it creates; two of them at once would both find nothing.
    if (tool.unit->inverseTool && tool.unit->inverseTool(name))
        turn = std::unique_lock(turns_.find(name)->second);
    return tool.unit->call(name, arguments, caller);
}

MCPToolOutcome ToolDesk::call(const std::string& name, const JSONObject& arguments, const ToolCaller& caller,
                              HTTPClientPresence& client) {
    return callInstead(name, arguments, caller, client, nullptr);
}

MCPToolOutcome ToolDesk::callInstead(const std::string& name, const JSONObject& arguments,
                                     const ToolCaller& caller, HTTPClientPresence& client,
                                     const Run& instead) {
    const auto& identity = caller.identity;
    AuditRecord record{.agentID = identity.agentID.text(),
                       .agentName = identity.name,
                       .client = caller.client,
                       .tool = std::string(MCPToolNameHistory::current(name))};
    const auto note = [&](std::string decision, std::string outcome) {
        record.decision = std::move(decision);
        record.outcome = std::move(outcome);
        if (auto noted = parts_.audit.note(record); !noted)
            parts_.troubles.add("The audit file: " + noted.error());
    };
    const auto found = tools_.find(record.tool);
    if (found == tools_.end()) {
        record.tool = std::string(prefixOfCharacters(name, maxSummaryValueCharacters));
        note("refused", "not run");
        return MCPToolOutcome::unknownTool(name);
    }
    const auto& tool = found->second;
    const bool reads = isRead(*tool.schema);
    const auto digest = reads ? std::string() : digestOf(arguments);
    record.argumentsDigest = digest.substr(0, 16);
    const auto verdict = judge(tool, arguments, caller, client, digest);
    record.approval = verdict.approval;
    const auto step = [&](MCPPlanStep::Outcome outcome, std::optional<std::string> surfaceID) {
        if (tool.unit->isAboutPlans || !parts_.plans.hasRun(identity.agentID)) return;
        parts_.plans.record(identity.agentID,
                            {.id = {},
                             .tool = record.tool,
                             .summary = summary(*tool.schema, arguments),
                             .atMS = {},
                             .outcome = outcome,
                             .surfaceID = std::move(surfaceID)},
                            reads);
    };
    if (verdict.refusal) {
        note(verdict.decision, "not run");
        step(verdict.step, std::nullopt);
        return *verdict.refusal;
    }

    std::string call;
    if (!reads) {
        record.decision = verdict.decision;
        auto begun = parts_.audit.begin(record);
        if (!begun) {
            parts_.troubles.add("The audit file: " + begun.error());
            return MCPToolOutcome::error(record.tool +
                                         " was not run: TARVO could not write its audit file. Report this to "
                                         "the user rather than retrying.");
        }
        call = *std::move(begun);
    }
    auto present = identity;
    present.capabilities = parts_.directory.capabilities(identity.agentID);
    auto outcome = run(tool, arguments, present, instead);
    const std::string result = outcome.payload() != nullptr ? "ok" : "refused";
    if (reads) {
        note(verdict.decision, result);
    } else if (auto ended = parts_.audit.end(call, result); !ended) {
        parts_.troubles.add("The audit file: " + ended.error());
    }
    const bool creates = tool.unit->inverseTool && tool.unit->inverseTool(record.tool);
    step(outcome.payload() != nullptr ? MCPPlanStep::Outcome::executed : MCPPlanStep::Outcome::refused,
         creates ? createdSurface(outcome) : std::nullopt);
    return outcome;
}

Result<std::vector<std::string>, std::string> ToolDesk::rollBack(std::string_view planID) {
    const auto run = parts_.plans.cancelled(planID);
    if (!run) return failure(run.error());
    const auto inverseFor = [this](std::string_view tool) -> std::optional<std::string_view> {
        const auto found = tools_.find(tool);
        if (found == tools_.end() || !found->second.unit->inverseTool) return std::nullopt;
        return found->second.unit->inverseTool(tool);
    };
    const auto plan = MCPPlanRollback::plan(*run, inverseFor);
    std::vector<std::string> lines;
    for (const auto& undo : plan.undos) {
        const auto tool = tools_.find(undo.tool);
        // The person undoes it, on behalf of the agent whose surfaces these are, wherever they lie.
        MCPToolOutcome outcome = MCPToolOutcome::unknownTool(undo.tool);
        for (const auto& workspace : parts_.directory.workspaces()) {
            const MCPCallerIdentity owner{
                run->agentID, run->agentName, workspace.id, MCPScopeResolution::pinnedToAgent, {}};
            outcome =
                tool->second.unit->call(undo.tool, JSONObject{{undo.argumentKey, undo.surfaceID}}, owner);
            if (outcome.payload() != nullptr) break;
        }
        AuditRecord record{.agentID = run->agentID.text(), .agentName = run->agentName, .tool = undo.tool};
        record.decision = "rollback";
        record.outcome = outcome.payload() != nullptr ? "ok" : "refused";
        if (auto noted = parts_.audit.note(record); !noted)
            parts_.troubles.add("The audit file: " + noted.error());
        const auto what = undo.originatingTool + " of " + undo.surfaceID;
        lines.push_back(outcome.payload() != nullptr
                            ? "undone: " + what
                            : "not undone: " + what + ": " + *outcome.errorMessage());
    }
    for (const auto& left : plan.notReversible)
        lines.push_back("not undone: " + left.step + ": " + left.reason);
    if (auto changed = parts_.plans.rolledBack(planID); !changed) return failure(changed.error());
    return lines;
}

}  // namespace tarvo
