#include "TarvoHost/AgentDirectory.hpp"

#include <algorithm>

#include "Agents/MCPToolNameHistory.hpp"
#include "Text/Folding.hpp"

namespace tarvo {
namespace {

template <class Records>
auto find(const Records& records, const UUID& id) {
    return std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.id == id; });
}

/// Two workspaces of one name could not be told apart.
std::optional<std::string> nameInUse(const WorkspaceList& list, const std::string& name,
                                     const std::optional<UUID>& by) {
    for (const auto& workspace : list.workspaces) {
        if (workspace.id != by && caseFolded(workspace.name) == caseFolded(name))
            return "There is a workspace called " + workspace.name + " already (" + workspace.id.text() +
                   ").";
    }
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<AgentDirectory>, std::string> AgentDirectory::open(const HostPaths& paths,
                                                                          const Clock& clock,
                                                                          HostNotices& notices,
                                                                          RosterKeeper::FirstAgent first) {
    std::unique_ptr<AgentDirectory> directory(new AgentDirectory(paths));
    if (auto loaded = directory->loadWorkspaces(clock, notices); !loaded) return failure(loaded.error());
    auto roster = RosterKeeper::open(paths, clock.now(), notices, first);
    if (!roster) return failure(roster.error());
    directory->roster_ = *std::move(roster);
    auto permissions = loadState<ToolPermissions>(paths.permissions(), clock.now(), notices);
    if (!permissions) return failure(permissions.error());
    if (*permissions) directory->permissions_ = **permissions;
    auto& policies = directory->permissions_.toolPolicies;
    policies = MCPToolNameHistory::migrate(std::move(policies));
    return directory;
}

Result<void, std::string> AgentDirectory::loadWorkspaces(const Clock& clock, HostNotices& notices) {
    auto loaded = loadState<WorkspaceList>(paths_.workspaces(), clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    if (*loaded) workspaces_ = **loaded;
    if (!workspaces_.workspaces.empty()) return {};
    workspaces_.workspaces.push_back({UUID::random(), "Workspace", clock.now()});
    workspaces_.activeWorkspaceID = workspaces_.workspaces.front().id;
    return saveState(paths_.workspaces(), workspaces_);
}

std::vector<WorkspaceRecord> AgentDirectory::workspaces() const {
    const std::lock_guard lock(mutex_);
    return workspaces_.workspaces;
}

bool AgentDirectory::hasWorkspace(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    return find(workspaces_.workspaces, id) != workspaces_.workspaces.end();
}

std::optional<UUID> AgentDirectory::activeWorkspaceID() const {
    const std::lock_guard lock(mutex_);
    const auto& active = workspaces_.activeWorkspaceID;
    const bool exists = active && find(workspaces_.workspaces, *active) != workspaces_.workspaces.end();
    return exists ? active : std::nullopt;
}

Result<WorkspaceRecord, std::string> AgentDirectory::addWorkspace(const std::string& name, Milliseconds now) {
    const std::lock_guard lock(mutex_);
    auto changed = workspaces_;
    if (auto taken = nameInUse(changed, name, std::nullopt)) return failure(*std::move(taken));
    if (changed.workspaces.size() >= maxWorkspaces)
        return failure("There are " + std::to_string(maxWorkspaces) +
                       " workspaces, and no more are made. Use one that exists.");
    const WorkspaceRecord made{UUID::random(), name, now};
    changed.workspaces.push_back(made);
    if (auto replaced = replaceWorkspaces(std::move(changed)); !replaced) return failure(replaced.error());
    return made;
}

Result<WorkspaceRecord, std::string> AgentDirectory::renameWorkspace(const UUID& id,
                                                                     const std::string& name) {
    const std::lock_guard lock(mutex_);
    auto changed = workspaces_;
    if (auto taken = nameInUse(changed, name, id)) return failure(*std::move(taken));
    const auto meant = std::find_if(changed.workspaces.begin(), changed.workspaces.end(),
                                    [&](const WorkspaceRecord& workspace) { return workspace.id == id; });
    if (meant == changed.workspaces.end())
        return failure("The workspace " + id.text() + " does not exist any more.");
    meant->name = name;
    const auto renamed = *meant;
    if (auto replaced = replaceWorkspaces(std::move(changed)); !replaced) return failure(replaced.error());
    return renamed;
}

Result<void, std::string> AgentDirectory::replaceWorkspaces(WorkspaceList workspaces) {
    if (auto saved = storeState(paths_.workspaces(), workspaces); !saved)
        return failure("The workspaces could not be written: " + messageBelow(paths_.state(), saved.error()) +
                       ".");
    workspaces_ = std::move(workspaces);
    return {};
}

A2ACapabilityOverrides AgentDirectory::capabilities(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    const auto found = permissions_.capabilitiesByAgent.find(agentID.text());
    return found != permissions_.capabilitiesByAgent.end() ? found->second : A2ACapabilityOverrides();
}

std::optional<ToolPolicy> AgentDirectory::toolPolicy(const std::string& tool) const {
    const std::lock_guard lock(mutex_);
    const auto found = permissions_.toolPolicies.find(tool);
    return found != permissions_.toolPolicies.end() ? std::optional(found->second) : std::nullopt;
}

Result<void, std::string> AgentDirectory::replacePermissions(ToolPermissions permissions) {
    if (auto saved = saveState(paths_.permissions(), permissions); !saved) return saved;
    permissions_ = std::move(permissions);
    return {};
}

Result<void, std::string> AgentDirectory::setToolEnabled(const UUID& agentID, const std::string& tool,
                                                         bool enabled) {
    const std::lock_guard lock(mutex_);
    auto changed = permissions_;
    auto& capabilities = changed.capabilitiesByAgent[agentID.text()];
    capabilities = capabilities.settingSkill(tool, enabled);
    return replacePermissions(std::move(changed));
}

Result<void, std::string> AgentDirectory::setToolPolicy(const std::string& tool,
                                                        std::optional<ToolPolicy> policy) {
    const std::lock_guard lock(mutex_);
    auto changed = permissions_;
    if (policy) {
        changed.toolPolicies[tool] = *policy;
    } else {
        changed.toolPolicies.erase(tool);
    }
    return replacePermissions(std::move(changed));
}

}  // namespace tarvo
