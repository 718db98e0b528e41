#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentCreationGovernor.hpp"
#include "Agents/AgentRosterRecovery.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/AgentHomes.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/OperatorMessages.hpp"

namespace tarvo {

/// Something about agents that a person should know, with what they can do about it.
struct AgentFinding {
    /// Whether it is wrong, or only worth knowing.
    bool isProblem = true;
    std::string problem;
    /// A command or a step that ends it.
    std::string remedy;
};

template <>
inline constexpr auto wire<AgentFinding> = record(required("isProblem", &AgentFinding::isProblem),
                                                  required("problem", &AgentFinding::problem),
                                                  required("remedy", &AgentFinding::remedy));

/// One agent in full.
struct AgentDetail {
    AgentRosterRecord agent;
    std::optional<std::string> workspace;
    /// Absent when it has none that may be used; `homeTrouble` tells why.
    std::optional<std::string> home;
    std::string homeTrouble;
    /// The name or id of the agent that created it; absent when a person did.
    std::optional<std::string> createdBy;
    AgentStorageUsage usage;
    std::vector<std::string> disabledTools;
};

template <>
inline constexpr auto wire<AgentStorageUsage> =
    record(required("memoryBytes", &AgentStorageUsage::memoryBytes),
           required("importedBytes", &AgentStorageUsage::importedBytes),
           required("filesBytes", &AgentStorageUsage::filesBytes),
           required("otherBytes", &AgentStorageUsage::otherBytes));
template <>
inline constexpr auto wire<AgentDetail> = record(required("agent", &AgentDetail::agent),
                                                 absentWhenEmpty("workspace", &AgentDetail::workspace),
                                                 absentWhenEmpty("home", &AgentDetail::home),
                                                 absentWhenEmpty("homeTrouble", &AgentDetail::homeTrouble),
                                                 absentWhenEmpty("createdBy", &AgentDetail::createdBy),
                                                 required("usage", &AgentDetail::usage),
                                                 defaulted("disabledTools", &AgentDetail::disabledTools));

/// The agents as their files are now, whether a host runs or not. Nothing is written.
class AgentSurvey {
  public:
    static AgentSurvey of(const HostPaths& paths);

    /// Why the agents cannot be told, in a sentence; absent also when there is no roster yet.
    [[nodiscard]] std::optional<std::string> trouble() const;
    [[nodiscard]] const std::vector<AgentRosterRecord>& agents() const { return roster_.state.agents; }
    [[nodiscard]] std::vector<AgentListing> listings() const;
    [[nodiscard]] AgentDetail detail(const AgentRosterRecord& agent) const;
    /// All that is in doubt about the roster and about the homes, problems first.
    [[nodiscard]] std::vector<AgentFinding> findings() const;

  private:
    explicit AgentSurvey(const HostPaths& paths) : paths_(paths), homes_(paths.agentHomes()) {}

    void findInRoster(std::vector<AgentFinding>& found) const;
    void findInAgents(std::vector<AgentFinding>& found) const;
    void findInHomes(std::vector<AgentFinding>& found) const;
    [[nodiscard]] std::vector<std::string> rostersSetAside() const;

    HostPaths paths_;
    AgentHomes homes_;
    AgentRosterRecoveryResult roster_;
    /// Why the file could not be read at all.
    std::optional<std::string> unreadable_;
    WorkspaceList workspaces_;
    ToolPermissions permissions_;
    AgentCreationLineage lineage_;
};

}  // namespace tarvo
