#include "TarvoHost/OperatorAgents.hpp"

#include <fmt/format.h>

#include "TarvoHost/AgentNames.hpp"
#include "TarvoHost/CanvasNames.hpp"

namespace tarvo {

OperatorAgents::Lines OperatorAgents::run(const OperatorRequest& request) {
    const auto& operation = request.operation;
    if (operation == "providers.enable") return enableProvider(request);
    if (operation == "agent.new") return create(request.change.value_or(AgentChange()));
    if (operation == "agent.set") return set(request);
    const auto meant = AgentNames::find(directory_.agents(), request.agent);
    if (!meant) return failure(meant.error());
    if (operation == "agent.removal") return removal(*meant);
    if (operation == "agent.remove") return remove(*meant);
    return failure("This host does not know the operation " + operation + ".");
}

Result<std::optional<UUID>, std::string> OperatorAgents::workspaceOf(const AgentChange& change) const {
    if (!change.workspace || change.workspace->empty()) return std::optional<UUID>();
    const auto meant = CanvasNames::workspace(directory_.workspaces(), *change.workspace);
    if (!meant) return failure(meant.error());
    return std::optional(meant->id);
}

void OperatorAgents::tellProvider(const AgentRosterRecord& agent, std::vector<std::string>& lines) const {
    if (!agent.defaultProviderID) return;
    if (const auto launchable = providers_.launchCommand(*agent.defaultProviderID); !launchable)
        lines.push_back(agent.name + " cannot be launched yet: " + launchable.error());
}

OperatorAgents::Lines OperatorAgents::create(const AgentChange& change) {
    if (!change.name) return failure("A new agent needs its name.");
    if (auto refused = change.refusal()) return failure(*std::move(refused));
    const auto workspaceID = workspaceOf(change);
    if (!workspaceID) return failure(workspaceID.error());
    AgentRosterRecord agent;
    agent.id = UUID::random();
    agent.createdAt = Date::fromMilliseconds(clock_.now());
    change.apply(agent);
    agent.workspaceID = *workspaceID;
    const auto added = directory_.roster().add(std::move(agent));
    if (!added) return failure(added.error());
    std::vector<std::string> lines = {fmt::format(
        "{} is {}, in {} mode; its home is {}.", added->name, added->id.text(), label(added->autonomyMode),
        (directory_.roster().homes().root() / *added->homeSlug).native())};
    if (host_.issueCredentials) {
        if (const auto issued = host_.issueCredentials(*added); !issued)
            lines.push_back("It has no credentials until the host starts again: " + issued.error());
    }
    tellProvider(*added, lines);
    return OperatorLines{std::move(lines)};
}

OperatorAgents::Lines OperatorAgents::set(const OperatorRequest& request) {
    const auto meant = AgentNames::find(directory_.agents(), request.agent);
    if (!meant) return failure(meant.error());
    const auto change = request.change.value_or(AgentChange());
    if (auto refused = change.refusal()) return failure(*std::move(refused));
    const auto workspaceID = workspaceOf(change);
    if (!workspaceID) return failure(workspaceID.error());
    auto changed = directory_.roster().change(meant->id, [&](AgentRosterRecord& agent) {
        change.apply(agent);
        if (change.workspace) agent.workspaceID = *workspaceID;
    });
    if (!changed) return failure(changed.error());
    std::vector<std::string> lines;
    if (change.fixesHome) {
        auto fixed = directory_.roster().fixHome(meant->id);
        if (!fixed)
            return failure(fixed.error() +
                           (*changed == *meant ? "" : " The rest of what you asked for is changed."));
        changed = *std::move(fixed);
        lines.push_back(fmt::format("The home of {} is {}. Nothing was moved or removed.", changed->name,
                                    (directory_.roster().homes().root() / *changed->homeSlug).native()));
        if (host_.issueCredentials && changed->kind == AgentKind::ai) {
            if (const auto issued = host_.issueCredentials(*changed); !issued)
                lines.push_back("It has no credentials until the host starts again: " + issued.error());
        }
    }
    if (change.name) {
        lines.push_back(
            changed->name == meant->name
                ? changed->name + " is called so already."
                : fmt::format("{} is called {} now; its id and its home stay.", meant->name, changed->name));
    } else if (lines.empty()) {
        lines.push_back(*changed == *meant ? meant->name + " is so already." : meant->name + " is changed.");
    }
    if (change.providerID) tellProvider(*changed, lines);
    return OperatorLines{std::move(lines)};
}

std::optional<std::string> OperatorAgents::runningRefusal(const AgentRosterRecord& agent) const {
    if (host_.hasRunningSession && host_.hasRunningSession(agent.id))
        return agent.name +
               " has a running session, and is not removed. End its sessions first (tarvo status lists "
               "them).";
    return std::nullopt;
}

OperatorAgents::Lines OperatorAgents::removal(const AgentRosterRecord& agent) const {
    if (auto refused = runningRefusal(agent)) return failure(*std::move(refused));
    if (auto refused = directory_.roster().removalRefusal(agent.id)) return failure(*std::move(refused));
    const auto& homes = directory_.roster().homes();
    std::vector<std::string> lines = {agent.name + " (" + agent.id.text() + ") goes for good."};
    const auto home = directory_.roster().home(agent);
    if (home) {
        lines.push_back(fmt::format("Its home goes with all in it: {} ({} bytes).", home->native(),
                                    homes.usage(agent.resolvedHomeSlug()).totalBytes()));
    } else {
        lines.push_back(fmt::format("{} {} and stays.", (homes.root() / agent.resolvedHomeSlug()).native(),
                                    description(home.error())));
    }
    lines.emplace_back("What it drew, wrote and did elsewhere stays, under its id.");
    return OperatorLines{std::move(lines)};
}

OperatorAgents::Lines OperatorAgents::remove(const AgentRosterRecord& agent) {
    std::string unrevoked;
    const auto removed = directory_.roster().remove(
        agent.id,
        [&] {
            if (!host_.revokeCredentials) return;
            if (const auto revoked = host_.revokeCredentials(agent.id); !revoked) unrevoked = revoked.error();
        },
        [&] { return runningRefusal(agent); });
    if (!removed) return failure(removed.error());
    std::vector<std::string> lines = {agent.name + " is removed."};
    if (!removed->leftover.empty()) lines.push_back(removed->leftover + " tarvo agent doctor lists it.");
    if (!unrevoked.empty())
        lines.push_back("The credentials in your home could not be replaced: " + unrevoked + ".");
    return OperatorLines{std::move(lines)};
}

OperatorAgents::Lines OperatorAgents::enableProvider(const OperatorRequest& request) {
    if (auto set = providers_.setEnabled(request.id, request.flag); !set) return failure(set.error());
    return OperatorLines{
        {fmt::format("{} {}.", request.id,
                     request.flag ? "may be launched" : "is not launched any more; what runs goes on")}};
}

}  // namespace tarvo
