#include "TarvoHost/OperatorService.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "Canvas/CanvasQuotedID.hpp"
#include "TarvoHost/AgentNames.hpp"

namespace tarvo {
namespace {

/// How long one question after changes is held; the asker then asks again.
constexpr std::chrono::milliseconds watchTime{20'000};

std::string lines(std::vector<std::string> text) {
    return encodeJSON(OperatorLines{std::move(text)});
}

}  // namespace

HTTPService OperatorService::service() {
    return {[](const HTTPRequest& head) -> std::optional<HTTPReply> {
                if (head.method == "POST" && head.target == "/operator") return std::nullopt;
                return HTTPReply{404, encodeJSON(OperatorError{"Nothing is here."})};
            },
            [this](const HTTPRequest& request, HTTPClientPresence&) -> HTTPReply {
                const auto asked = decodeJSON<OperatorRequest>(request.body);
                if (!asked) return {400, encodeJSON(OperatorError{asked.error().message()})};
                auto answered = answer(*asked, request.peerProcess);
                if (!answered) return {409, encodeJSON(OperatorError{answered.error()})};
                return {200, *std::move(answered)};
            }};
}

OperatorService::Answer OperatorService::answer(const OperatorRequest& request, pid_t asker) {
    const auto& operation = request.operation;
    constexpr std::array<std::string_view, 14> reads = {
        "status",       "approvals",    "approvals.after",  "plans",         "agents", "tools",
        "limits",       "canvases",     "canvas.proposals", "agent.removal", "window", "mesh.peers",
        "mesh.threads", "mesh.channels"};
    const bool decides = std::find(reads.begin(), reads.end(), operation) == reads.end();
    if (decides && parts_.panes.holds(asker)) {
        if (OperatorMesh::showsCorrespondence(operation))
            return failure(
                "What agents write to each other is shown to a person, not inside an agent's terminal "
                "session. "
                "There, tarvo mail shows the agent's own mail.");
        return failure(
            "Decisions are a person's: they are not taken from inside an agent's terminal session. Use a "
            "terminal of your own.");
    }
    if (operation == "status") return encodeJSON(status());
    if (operation == "approvals")
        return encodeJSON(ApprovalList{parts_.approvals.revision(), parts_.approvals.list()});
    if (operation == "approvals.after") return approvalsAfter(request.seen);
    if (operation == "approvals.decide") return decide(request);
    if (operation == "plans") return encodeJSON(parts_.plans.list());
    if (operation.starts_with("plan.")) return plan(request);
    if (operation == "agents") return encodeJSON(agents());
    if (operation == "tools") return encodeJSON(tools());
    if (operation == "tools.enable" || operation == "tools.policy") return setTool(request);
    if (operation == "limits") return encodeJSON(limits());
    if (operation == "limits.set") return setLimit(request);
    if (operation == "window") return encodeJSON(parts_.windows.show());
    if (operation.starts_with("window.")) return window(request);
    if (operation == "canvases") return encodeJSON(canvases_.list());
    if (operation.starts_with("canvas.")) return canvas(request);
    if (operation.starts_with("agent.") || operation == "providers.enable") {
        const auto done = agents_.run(request);
        if (!done) return failure(done.error());
        return encodeJSON(*done);
    }
    if (operation.starts_with("mesh.")) return mesh_.run(request);
    return failure("This host does not know the operation " + operation + ".");
}

HostStatus OperatorService::status() {
    HostStatus status;
    status.pid = ::getpid();
    status.port = parts_.port;
    status.home = parts_.paths.home.native();
    status.startedAtMS = parts_.startedAt;
    status.workspaces = parts_.directory.workspaces();
    status.agentCount = static_cast<std::int64_t>(parts_.directory.agents().size());
    status.panes = parts_.panes.list();
    status.browserWindows = parts_.browser.list();
    status.canvases = parts_.canvases.list();
    const auto approvals = parts_.approvals.list();
    status.pendingApprovals = std::count_if(approvals.begin(), approvals.end(), [](const auto& listing) {
        return listing.state == ApprovalState::pending;
    });
    status.openPlans = static_cast<std::int64_t>(parts_.plans.list().size());
    status.notices = parts_.startNotices;
    const auto troubles = parts_.troubles.list();
    status.notices.insert(status.notices.end(), troubles.begin(), troubles.end());
    for (const auto& canvas : status.canvases) {
        if (!canvas.trouble.empty())
            status.notices.push_back("Canvas " + quotedCanvasID(canvas.title) + ": " + canvas.trouble);
    }
    if (parts_.mesh.settings().isStopped)
        status.notices.emplace_back("Agents' conversations are stopped; tarvo mesh resume lets them go on.");
    for (const auto& more : {parts_.canvases.repairs(), canvases_.pauses()})
        status.notices.insert(status.notices.end(), more.begin(), more.end());
    return status;
}

OperatorService::Answer OperatorService::approvalsAfter(std::uint64_t seen) {
    const auto revision = parts_.approvals.waitForChange(seen, watchTime);
    return encodeJSON(ApprovalList{revision, parts_.approvals.list()});
}

OperatorService::Answer OperatorService::decide(const OperatorRequest& request) {
    auto decided = parts_.approvals.decide(request.id, request.flag);
    if (!decided) return failure(decided.error());
    return lines({"Request " + request.id + " is " + (request.flag ? "approved." : "rejected.")});
}

OperatorService::Answer OperatorService::plan(const OperatorRequest& request) {
    if (request.operation == "plan.cancel") {
        auto run = parts_.plans.cancel(request.id);
        if (!run) return failure(run.error());
        return lines({"Plan " + run->id + " is " + run->progressLabel() + ". " + run->agentName +
                      "'s writes are refused until you dismiss the plan; its reads still work."});
    }
    if (request.operation == "plan.rollback") {
        auto undone = parts_.desk.rollBack(request.id);
        if (!undone) return failure(undone.error());
        undone->push_back("Plan " + request.id + " is rolled back.");
        return lines(*std::move(undone));
    }
    if (request.operation == "plan.dismiss") {
        auto run = parts_.plans.dismiss(request.id);
        if (!run) return failure(run.error());
        return lines({"Plan " + run->id + " is dismissed; " + run->agentName + " may write again."});
    }
    return failure("This host does not know the operation " + request.operation + ".");
}

std::vector<AgentListing> OperatorService::agents() {
    std::vector<AgentListing> listings;
    for (const auto& agent : parts_.directory.agents()) {
        const auto home = parts_.directory.home(agent);
        listings.push_back({agent.id, agent.name, agent.autonomyMode, agent.workspaceID,
                            home ? home->native() : "",
                            parts_.directory.capabilities(agent.id).disabledSkillIDs});
    }
    return listings;
}

std::vector<ToolListing> OperatorService::tools() {
    std::vector<ToolListing> listings;
    for (const auto* schema : parts_.desk.schemas()) {
        ToolListing listing{schema->name, schema->sideEffects, parts_.desk.policy(*schema), {}};
        for (const auto& agent : parts_.directory.agents()) {
            const auto capabilities = parts_.directory.capabilities(agent.id);
            if (!capabilities.isSkillEnabled(schema->name)) listing.disabledFor.push_back(agent.name);
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

OperatorService::Answer OperatorService::setTool(const OperatorRequest& request) {
    if (parts_.desk.schema(request.tool) == nullptr) return failure("There is no tool " + request.tool + ".");
    if (request.operation == "tools.policy") {
        if (auto set = parts_.directory.setToolPolicy(request.tool, request.policy); !set)
            return failure(set.error());
        const auto policy = parts_.desk.policy(*parts_.desk.schema(request.tool));
        return lines(
            {request.tool + ": " + std::string(wireWord(policy)) + (request.policy ? "" : " (the default)")});
    }
    auto agents = parts_.directory.agents();
    if (!request.agent.empty()) {
        auto meant = AgentNames::find(agents, request.agent);
        if (!meant) return failure(meant.error());
        agents = {*std::move(meant)};
    }
    std::vector<std::string> done;
    for (const auto& agent : agents) {
        auto set = parts_.directory.setToolEnabled(agent.id, request.tool, request.flag);
        if (!set) return failure(set.error());
        done.push_back(request.tool + " is " + (request.flag ? "on" : "off") + " for " + agent.name);
    }
    if (done.empty()) return failure("There are no agents.");
    return lines(std::move(done));
}

std::vector<LimitListing> OperatorService::limits() {
    const auto governor = parts_.governor.governor();
    std::vector<LimitListing> listings;
    for (const auto resource : {CreatableResource::session, CreatableResource::browserWindow,
                                CreatableResource::canvas, CreatableResource::agent}) {
        LimitListing listing{resource, governor.limits[resource], {}};
        for (const auto& agent : parts_.directory.agents()) {
            listing.createdByAgent[agent.name] = governor.creationCount(agent.id.text(), resource);
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

OperatorService::Answer OperatorService::setLimit(const OperatorRequest& request) {
    if (!request.resource || !request.limit) return failure("A limit needs its resource and its numbers.");
    if (auto set = parts_.governor.setLimit(*request.resource, *request.limit); !set)
        return failure(set.error());
    return lines({"Each agent may create " + std::to_string(request.limit->maxPerInterval) + " of " +
                  std::string(wireWord(*request.resource)) + " every " +
                  std::to_string(request.limit->intervalMS / 1000) + " seconds, and " +
                  std::to_string(request.limit->totalCap) + " in its life."});
}

OperatorService::Answer OperatorService::window(const OperatorRequest& request) {
    auto changed = parts_.windows.change(request);
    if (!changed) return failure(changed.error());
    return encodeJSON(*changed);
}

OperatorService::Answer OperatorService::canvas(const OperatorRequest& request) {
    const auto& operation = request.operation;
    const auto told = [](const auto& answer) -> Answer {
        if (!answer) return failure(answer.error());
        return encodeJSON(*answer);
    };
    if (operation == "canvas.proposals") return told(canvases_.proposals(request));
    if (operation == "canvas.grant") return told(canvases_.grant(request));
    if (operation == "canvas.decide") return told(canvases_.decide(request));
    if (operation == "canvas.pause" || operation == "canvas.resume") return told(canvases_.pause(request));
    return failure("This host does not know the operation " + operation + ".");
}

}  // namespace tarvo
