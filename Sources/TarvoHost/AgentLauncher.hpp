#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/ProjectMaterializer.hpp"
#include "TarvoHost/ProviderShelf.hpp"
#include "TarvoHost/SessionPanes.hpp"

namespace tarvo {

/// Starts agents, each in a terminal of its own: credentials first, then the configuration of the project,
/// then the shell, and the provider's command typed into it, with the mail that waits for the agent as its
/// first words. Several may be started at once.
///
/// No two agents work in one directory: a second is refused while the first's shell runs there, or is being
/// started.
class AgentLauncher final : public MCPAgentLaunching {
  public:
    struct Parts {
        HostPaths paths;
        const AgentDirectory& directory;
        const ProviderShelf& providers;
        CredentialIssuer& credentials;
        SessionPanes& panes;
        /// The mail that opens a run; none when null.
        MeshDesk* mesh = nullptr;
    };
    /// All must outlive it.
    explicit AgentLauncher(Parts parts);

    MCPAgentLaunchOutcome launchAgent(const MCPAgentLaunchRequest& request) override;

  private:
    struct Binding {
        UUID agentID;
        std::filesystem::path directory;
        bool operator==(const Binding&) const = default;
    };
    /// Keeps a directory for an agent while it is being started.
    class Reservation;

    /// The errors are whole sentences for a model.
    [[nodiscard]] Result<std::filesystem::path, std::string> workingDirectory(
        const MCPAgentLaunchRequest& request, const AgentRosterRecord& agent,
        const std::filesystem::path& agentHome) const;
    /// False when the directory is another agent's.
    [[nodiscard]] bool reserve(const Binding& wanted);
    [[nodiscard]] Result<void, std::string> bringConfiguration(const std::filesystem::path& directory);
    /// Has the session's program begin with the mail that waits, handed over in the environment: no byte of
    /// it is the shell's to read. What was handed over; where mail stays, the session tells why.
    [[nodiscard]] static std::vector<UUID> handOver(const MeshDesk::Opening& opening,
                                                    std::string_view providerID,
                                                    MCPLaunchedAgentSession& session,
                                                    std::vector<std::string>& environment);
    [[nodiscard]] MCPAgentLaunchOutcome launchInto(const std::filesystem::path& directory,
                                                   const MCPAgentLaunchRequest& request,
                                                   const AgentRosterRecord& agent,
                                                   const std::filesystem::path& agentHome);

    Parts parts_;
    const ProjectMaterializer materializer_;
    std::mutex materializing_;
    /// From the look at an agent's mail until it has left: no two runs begin with the same.
    std::mutex handingOver_;
    std::mutex mutex_;
    std::vector<Binding> underWay_;
};

}  // namespace tarvo
