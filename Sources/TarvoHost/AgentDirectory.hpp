#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Agents/A2ACapabilityOverrides.hpp"
#include "Agents/AgentRosterRecord.hpp"
#include "Agents/ToolPolicy.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/RosterKeeper.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

struct WorkspaceRecord {
    UUID id;
    std::string name;
    Milliseconds createdAtMS;
    bool operator==(const WorkspaceRecord&) const = default;
};

template <>
inline constexpr auto wire<WorkspaceRecord> = record(required("id", &WorkspaceRecord::id),
                                                     required("name", &WorkspaceRecord::name),
                                                     defaulted("createdAtMS", &WorkspaceRecord::createdAtMS));

struct WorkspaceList {
    std::vector<WorkspaceRecord> workspaces;
    /// The one that calls belong to when nothing else tells.
    std::optional<UUID> activeWorkspaceID;
    bool operator==(const WorkspaceList&) const = default;
};

template <>
inline constexpr auto wire<WorkspaceList> = record(required("workspaces", &WorkspaceList::workspaces),
                                                   absentWhenEmpty("activeWorkspaceID",
                                                                   &WorkspaceList::activeWorkspaceID));

/// What the person set for tools: a policy by tool's name, and switches by agent.
struct ToolPermissions {
    std::map<std::string, ToolPolicy> toolPolicies;
    std::map<std::string, A2ACapabilityOverrides> capabilitiesByAgent;
    bool operator==(const ToolPermissions&) const = default;
};

template <>
inline constexpr auto wire<ToolPermissions> =
    record(defaulted("toolPolicies", &ToolPermissions::toolPolicies),
           defaulted("capabilitiesByAgent", &ToolPermissions::capabilitiesByAgent));

/// Who exists on this machine, in which workspaces, and what the person lets them do.
class AgentDirectory {
  public:
    static constexpr std::size_t maxWorkspaces = 100;

    /// Reads the files, and on the very first start makes one workspace and one agent.
    static Result<std::unique_ptr<AgentDirectory>, std::string> open(
        const HostPaths& paths, const Clock& clock, HostNotices& notices,
        RosterKeeper::FirstAgent first = RosterKeeper::FirstAgent::made);

    [[nodiscard]] RosterKeeper& roster() { return *roster_; }
    [[nodiscard]] const RosterKeeper& roster() const { return *roster_; }
    [[nodiscard]] std::vector<AgentRosterRecord> agents() const { return roster_->agents(); }
    [[nodiscard]] std::optional<AgentRosterRecord> agent(const UUID& id) const { return roster_->agent(id); }
    [[nodiscard]] std::vector<WorkspaceRecord> workspaces() const;
    [[nodiscard]] bool hasWorkspace(const UUID& id) const;
    /// Nothing when the file names one that does not exist.
    [[nodiscard]] std::optional<UUID> activeWorkspaceID() const;
    /// The agent's home directory; nothing when it has none that is safe to use.
    [[nodiscard]] std::optional<std::filesystem::path> home(const AgentRosterRecord& agent) const {
        auto home = roster_->home(agent);
        return home ? std::optional(*std::move(home)) : std::nullopt;
    }
    /// A name that another workspace has, in whatever case, is refused; as are all beyond `maxWorkspaces`.
    /// The errors are sentences.
    Result<WorkspaceRecord, std::string> addWorkspace(const std::string& name, Milliseconds now);
    Result<WorkspaceRecord, std::string> renameWorkspace(const UUID& id, const std::string& name);

    [[nodiscard]] A2ACapabilityOverrides capabilities(const UUID& agentID) const;
    [[nodiscard]] std::optional<ToolPolicy> toolPolicy(const std::string& tool) const;
    Result<void, std::string> setToolEnabled(const UUID& agentID, const std::string& tool, bool enabled);
    /// Nothing gives the tool its default policy back.
    Result<void, std::string> setToolPolicy(const std::string& tool, std::optional<ToolPolicy> policy);

  private:
    explicit AgentDirectory(HostPaths paths) : paths_(std::move(paths)) {}
    Result<void, std::string> loadWorkspaces(const Clock& clock, HostNotices& notices);
    Result<void, std::string> replaceWorkspaces(WorkspaceList workspaces);
    Result<void, std::string> replacePermissions(ToolPermissions permissions);

    const HostPaths paths_;
    std::unique_ptr<RosterKeeper> roster_;
    mutable std::mutex mutex_;
    WorkspaceList workspaces_;
    ToolPermissions permissions_;
};

}  // namespace tarvo
