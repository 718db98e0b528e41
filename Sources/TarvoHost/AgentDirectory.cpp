#include "TarvoHost/AgentDirectory.hpp"

#include <algorithm>
#include <cerrno>

#include "Agents/MCPToolNameHistory.hpp"

namespace tarvo {
namespace {

struct RosterEnvelope {
    std::int64_t version = 0;
};

}  // namespace

template <>
inline constexpr auto wire<RosterEnvelope> = record(required("version", &RosterEnvelope::version));

namespace {

/// Whether the text names one directory below another, and nothing else.
bool isPlainName(std::string_view slug) {
    return !slug.empty() && slug != "." && slug != ".." && slug.find('/') == std::string_view::npos &&
           slug.find('\0') == std::string_view::npos;
}

template <class Records>
auto find(const Records& records, const UUID& id) {
    return std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.id == id; });
}

}  // namespace

Result<std::unique_ptr<AgentDirectory>, std::string> AgentDirectory::open(const HostPaths& paths,
                                                                          const Clock& clock,
                                                                          HostNotices& notices) {
    std::unique_ptr<AgentDirectory> directory(new AgentDirectory(paths));
    if (auto loaded = directory->loadWorkspaces(clock, notices); !loaded) return failure(loaded.error());
    if (auto loaded = directory->loadRoster(clock, notices); !loaded) return failure(loaded.error());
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

Result<void, std::string> AgentDirectory::loadRoster(const Clock& clock, HostNotices& notices) {
    constexpr std::size_t maxRosterBytes = std::size_t{64} << 20;
    const auto directory = paths_.roster().parent_path();
    if (auto made = createDirectories(directory, 0700); !made) return failure(made.error().message());
    if (const auto text = readFile(paths_.roster(), maxRosterBytes)) {
        const auto envelope = decodeJSON<RosterEnvelope>(*text);
        if (envelope && envelope->version > AgentRosterState::currentVersion) {
            return failure(paths_.roster().native() + " was written by a newer release (version " +
                           std::to_string(envelope->version) +
                           "); this one leaves it alone and does not start");
        }
    }
    auto loaded = loadState<AgentRosterState>(paths_.roster(), clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    if (*loaded) roster_ = **loaded;
    if (!roster_.agents.empty()) return {};
    AgentRosterRecord first;
    first.id = UUID::random();
    first.name = "Agent";
    first.createdAt = Date::fromMilliseconds(clock.now());
    first.homeSlug = "Agent";
    roster_.agents.push_back(std::move(first));
    return saveState(paths_.roster(), roster_);
}

std::vector<AgentRosterRecord> AgentDirectory::agents() const {
    const std::lock_guard lock(mutex_);
    return roster_.agents;
}

std::optional<AgentRosterRecord> AgentDirectory::agent(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = find(roster_.agents, id);
    return found != roster_.agents.end() ? std::optional(*found) : std::nullopt;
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

std::optional<std::filesystem::path> AgentDirectory::home(const AgentRosterRecord& agent) const {
    if (!agent.homeSlug || !isPlainName(*agent.homeSlug)) return std::nullopt;
    return paths_.agentHomes() / *agent.homeSlug;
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
