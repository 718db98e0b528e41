#pragma once

#include <functional>
#include <optional>
#include <string>

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "MCP/Tools/MCPRepositoryReading.hpp"
#include "MCP/Tools/MCPSessionReading.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/PaneArranger.hpp"
#include "TarvoHost/SessionPanes.hpp"

namespace tarvo {

/// What agents are told of the sessions that are open, and the one thing about them that they may change,
/// their titles.
class SessionCatalogue final : public MCPSessionReading,
                               public MCPRepositoryReading,
                               public MCPSessionRetitling {
  public:
    /// Finds the worktree that a directory lies in; reads files only.
    using WorktreeProbe = std::function<std::optional<MCPWorktreeBinding>(const std::string& directory)>;

    struct Parts {
        SessionPanes& panes;
        const OpenPanes& open;
        const PaneArranger& arranger;
        const AgentDirectory& directory;
        /// May be empty: then no session has a worktree.
        WorktreeProbe worktree;
    };
    /// All must outlive it.
    explicit SessionCatalogue(Parts parts) : parts_(std::move(parts)) {}

    std::vector<MCPSessionSnapshot> sessions(const UUID& workspaceID) override;
    std::optional<MCPSessionSnapshot> session(const UUID& id) override;
    /// Of the terminals; other panes sit in no directory.
    std::vector<MCPRepositorySessionOrigin> sessionOrigins(const UUID& workspaceID) override;
    /// A page whose record could not be written keeps its title: previous and present one are the same then,
    /// and the person is told.
    MCPSessionRetitleOutcome retitleSession(const MCPSessionRetitleRequest& request) override;

  private:
    [[nodiscard]] MCPSessionSnapshot snapshot(const OpenPane& pane) const;
    [[nodiscard]] std::string agentName(const OpenPane& pane) const;

    Parts parts_;
};

}  // namespace tarvo
