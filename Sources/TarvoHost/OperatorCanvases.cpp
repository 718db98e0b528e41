#include "TarvoHost/OperatorCanvases.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "TarvoHost/AgentNames.hpp"

namespace tarvo {
namespace {

/// So often a grant is tried again when an agent draws in between.
constexpr int maxGrantAttempts = 10;

const std::string startsAnew = "Its conflicts and retries are forgotten: it may try again what was refused.";

const std::string allStartAnew =
    "Their conflicts and retries are forgotten: they may try again what was refused.";

OperatorLines line(std::string text) {
    return {{std::move(text)}};
}

/// A sentence behind another; nothing when there is none.
std::string behind(const std::string& sentence) {
    return sentence.empty() ? "" : " " + sentence;
}

/// Why it came to nothing; for a person, to whom a conflict means something else than to a model.
std::string refusalWords(const CanvasApplyOutcome& outcome) {
    return std::visit(
        overloaded{[](const CanvasApplyOutcome::Conflict& conflict) {
                       return "The canvas is at revision " + std::to_string(conflict.current) +
                              " by now, and the change was made for " + std::to_string(conflict.expected) +
                              (conflict.detail ? ": " + conflict.detail->description() : "") + ".";
                   },
                   [](const CanvasApplyOutcome::Rejected& rejected) { return rejected.rejection.message(); },
                   [](const auto&) { return std::string(); }},
        outcome.value);
}

}  // namespace

Result<OperatorCanvases::Found, std::string> OperatorCanvases::find(const OperatorRequest& request) {
    const auto workspaces = directory_.workspaces();
    std::optional<UUID> workspaceID;
    if (!request.workspace.empty()) {
        const auto meant = CanvasNames::workspace(workspaces, request.workspace);
        if (!meant) return failure(meant.error());
        workspaceID = meant->id;
    }
    std::vector<CanvasName> names;
    for (const auto& workspace : workspaces) {
        for (const auto& [id, title] : shelf_.collection(workspace.id).titles())
            names.push_back({id, title, workspace.id, workspace.name});
    }
    const auto at = CanvasNames::canvas(names, request.canvas, workspaceID);
    if (!at) return failure(at.error());
    return Found{names[*at], shelf_.collection(names[*at].workspaceID)};
}

std::string OperatorCanvases::nameOf(const std::string& actorID) const {
    const auto id = UUID::parse(actorID);
    const auto agent = id ? directory_.agent(*id) : std::nullopt;
    return agent ? agent->name : quotedCanvasID(actorID);
}

std::vector<CanvasSurveyListing> OperatorCanvases::list() {
    std::vector<CanvasSurveyListing> listings;
    for (const auto& workspace : directory_.workspaces()) {
        auto& collection = shelf_.collection(workspace.id);
        for (const auto& each : collection.list()) {
            const auto sight = collection.read(each.id);
            const auto condition = sight ? each.condition : CanvasCondition::unreadable;
            const auto state = condition == CanvasCondition::clean
                                   ? std::string("in use")
                                   : CanvasSurvey::words(condition, collection.engine());
            const auto count = sight ? sight->state.document.liveElements().size() : 0;
            listings.push_back({each.id, each.title, workspace.id, workspace.name, collection.engine(),
                                each.revision, static_cast<std::int64_t>(count), condition, state,
                                each.trouble});
        }
    }
    return listings;
}

Result<std::vector<CanvasProposalListing>, std::string> OperatorCanvases::proposals(
    const OperatorRequest& request) {
    const auto found = find(request);
    if (!found) return failure(found.error());
    const auto sight = found->collection.read(found->name.id);
    if (!sight) return failure(sight.error());
    // An empty list would say that nothing waits, which nobody knows.
    if (sight->proposals.empty() && !sight->sidecarTrouble.empty())
        return failure("Nobody can tell what waits on \"" + found->name.title + "\". " +
                       sight->sidecarTrouble);
    std::vector<CanvasProposalListing> listings;
    for (const auto& [id, envelope] : sight->proposals) {
        listings.push_back({id, std::string(envelope.operation.kind()), envelope.operation.targetIDs(),
                            envelope.actor.displayName, envelope.reason, envelope.expectedRevision,
                            envelope.timestampMS});
    }
    return listings;
}

OperatorCanvases::Lines OperatorCanvases::grant(const OperatorRequest& request) {
    if (!request.role) return failure("A grant needs its role.");
    const auto found = find(request);
    if (!found) return failure(found.error());
    auto sight = found->collection.read(found->name.id);
    if (!sight) return failure(sight.error());
    const auto agentMeant = AgentNames::find(directory_.agents(), request.agent);
    const auto& grants = *sight->state.grants;
    if (!agentMeant && grants.find(request.agent) == grants.end())
        return failure(agentMeant.error() +
                       " Nor is it the id of anyone who has a role on the canvas. tarvo agent list shows the "
                       "agents.");
    const auto actorID = agentMeant ? agentMeant->id.text() : request.agent;
    const auto me = CanvasWorkspaceLibrary::defaultOperator();
    if (actorID == me.id && *request.role != CanvasRole::owner)
        return failure("That is you: with a lower role you could not give it back to yourself.");
    for (int attempt = 1;; ++attempt) {
        const auto revision = sight->state.revision;
        const auto change = found->collection.submit(
            found->name.id, {.operation = {CanvasOperation::AssignRole{actorID, *request.role}},
                             .actor = me,
                             .expectedRevision = revision,
                             .reason = "Given by the person with tarvo canvas grant",
                             .actorWorkspaceID = found->name.workspaceID});
        if (!change) return failure(change.error());
        if (const auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&change->outcome.value))
            return line(nameOf(actorID) + " is " + std::string(wireWord(*request.role)) + " on \"" +
                        found->name.title + "\" (revision " + std::to_string(applied->state.revision) + ")." +
                        behind(change->trouble));
        const bool isConflict = std::holds_alternative<CanvasApplyOutcome::Conflict>(change->outcome.value);
        if (!isConflict || attempt == maxGrantAttempts)
            return failure("Nothing was changed. " + refusalWords(change->outcome));
        sight = found->collection.read(found->name.id);
        if (!sight) return failure(sight.error());
    }
}

OperatorCanvases::Lines OperatorCanvases::decide(const OperatorRequest& request) {
    const auto found = find(request);
    if (!found) return failure(found.error());
    const auto sight = found->collection.read(found->name.id);
    if (!sight) return failure(sight.error());
    const auto proposal = std::find_if(sight->proposals.begin(), sight->proposals.end(),
                                       [&](const auto& each) { return each.id == request.id; });
    if (proposal == sight->proposals.end())
        return failure("No proposal " + request.id + " waits on \"" + found->name.title +
                       "\". tarvo canvas proposals lists those that do." + behind(sight->sidecarTrouble));
    if (!request.flag) {
        const auto rejected = found->collection.reject(found->name.id, request.id);
        if (!rejected) return failure(rejected.error());
        return line("Proposal " + request.id + " is rejected; nothing on \"" + found->name.title +
                    "\" changed.");
    }
    const auto change = found->collection.approve(
        found->name.id, request.id, CanvasWorkspaceLibrary::defaultOperator(), &shelf_.governor());
    if (!change) return failure(change.error());
    if (const auto* applied = std::get_if<CanvasApplyOutcome::Applied>(&change->outcome.value))
        return line("Proposal " + request.id + " is approved: \"" + found->name.title + "\" is at revision " +
                    std::to_string(applied->state.revision) + "." + behind(change->trouble));
    const auto words = "Nothing was changed, and the proposal still waits. " + refusalWords(change->outcome);
    if (!std::holds_alternative<CanvasApplyOutcome::Conflict>(change->outcome.value)) return failure(words);
    return failure(
        fmt::format("{} It will not land any more: tarvo canvas reject {} {} drops it, and {} can propose "
                    "again what still "
                    "makes sense.",
                    words, quotedCanvasID(found->name.title), request.id,
                    quotedCanvasID(proposal->envelope.actor.displayName)));
}

OperatorCanvases::Lines OperatorCanvases::pause(const OperatorRequest& request) {
    const bool pauses = request.operation == "canvas.pause";
    const auto now = clock_.now();
    auto& governor = shelf_.governor();
    if (request.agent.empty()) {
        if (pauses) {
            governor.use([&](CanvasExecutionGovernor& all) { all.pauseAllAgents(now); });
            return line(
                "All agents are paused: they can look at canvases, and their changes are refused until "
                "tarvo canvas resume --all, or until the host ends.");
        }
        auto lines = line(governor.use([&](CanvasExecutionGovernor& all) {
            const std::string words =
                all.allAgentsPaused ? "No longer paused: all agents." : "There was no pause of all agents.";
            return words + behind(all.resumeAllAgents(now) ? allStartAnew : "");
        }));
        for (auto& notice : this->pauses()) lines.lines.push_back(std::move(notice));
        return lines;
    }
    const auto meant = AgentNames::find(directory_.agents(), request.agent);
    if (!meant) return failure(meant.error());
    const auto id = meant->id.text();
    if (pauses) {
        governor.use([&](CanvasExecutionGovernor& all) { all.pause(id, CanvasPauseReason::manual, now); });
        return line(meant->name +
                    " is paused: it can look at canvases, and its changes are refused until "
                    "tarvo canvas resume " +
                    quotedCanvasID(meant->name) + ", or until the host ends.");
    }
    return governor.use([&](CanvasExecutionGovernor& all) {
        const auto words = all.pausedActors.count(id) > 0 ? "No longer paused: " + meant->name + "."
                                                          : meant->name + " was not paused.";
        auto lines = line(words + behind(all.resume(id, now) ? startsAnew : ""));
        if (all.allAgentsPaused)
            lines.lines.emplace_back("All agents still are: tarvo canvas resume --all ends that.");
        return lines;
    });
}

HostNotices OperatorCanvases::pauses() {
    const auto [all, actors] = shelf_.governor().use([](CanvasExecutionGovernor& governor) {
        return std::pair(governor.allAgentsPaused, governor.pausedActors);
    });
    HostNotices notices;
    if (all) notices.emplace_back("All agents are paused on canvases: tarvo canvas resume --all ends that.");
    for (const auto& [id, reason] : actors) {
        const auto* why =
            reason == CanvasPauseReason::conflictLoop ? " after too many conflicts in a row" : "";
        notices.push_back(fmt::format("{} is paused on canvases{}: tarvo canvas resume {} ends that.",
                                      nameOf(id), why, id));
    }
    return notices;
}

}  // namespace tarvo
