#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MCP/Tools/MCPOrchestrationRequests.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "TarvoHost/BitPageStore.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/PaneListing.hpp"
#include "TarvoHost/ProcessLedger.hpp"
#include "TarvoHost/TerminalSession.hpp"

namespace tarvo {

/// A terminal that is to be opened.
struct TerminalOpening {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    /// The agent that what runs in the terminal works for.
    UUID agentID;
    /// Made different from those of all open panes by a number behind it; absent for an automatic one.
    std::optional<std::string> wantedTitle{};
    /// Taken as it is.
    std::optional<std::string> fixedTitle{};
    /// Absolute, and there.
    std::filesystem::path workingDirectory;
    /// Whether the agent was launched in it.
    bool isLaunch = false;
    /// More of the shell's environment, each "NAME=value" of at most 128 KiB.
    std::vector<std::string> environment{};
};

struct OpenedTerminal {
    UUID id;
    std::string title;
};

/// The panes of all workspaces that have a session id: shells in pseudo-terminals and previews of canvases,
/// which live as long as the host, and bit pages, which are files. Any thread may call.
class SessionPanes final : public MCPSessionCreating, public MCPBitCreating {
  public:
    SessionPanes(const HostPaths& paths, const AgentDirectory& directory, const SessionProofs& proofs,
                 ProcessLedger& ledger, BitPageStore& bits, HostTroubles& troubles)
        : paths_(paths),
          directory_(directory),
          proofs_(proofs),
          ledger_(ledger),
          bits_(bits),
          troubles_(troubles) {}
    ~SessionPanes() override { closeAll(); }

    std::optional<MCPCreatedSurface> createSession(const MCPCreateSessionRequest& request) override;
    MCPSurfaceCloseOutcome closeSession(const UUID& id, const UUID& scope) override;
    std::optional<MCPCreatedSurface> createBit(const MCPCreateBitRequest& request) override;

    /// Opens a terminal and types the command into its shell, if there is one. The error tells why not, in
    /// one line; no process is left then.
    Result<OpenedTerminal, std::string> openTerminal(const TerminalOpening& opening,
                                                     const std::optional<std::string>& command);
    void openPreview(const MCPCreatedSurface& canvas, const AgentSurfaceProvenance& provenance);
    /// Those of a canvas that is gone.
    void closePreviews(const std::string& canvasID);
    MCPSessionRetitleOutcome retitle(const MCPSessionRetitleRequest& request);

    /// The workspace of a terminal session of this run.
    [[nodiscard]] std::optional<UUID> workspace(const UUID& sessionID) const;
    /// Whether the process runs in one of the terminal sessions.
    [[nodiscard]] bool holds(pid_t process) const;
    /// Whether a terminal session runs as the agent: its shell has the agent's credentials.
    [[nodiscard]] bool runsAs(const UUID& agentID) const;
    [[nodiscard]] std::optional<std::string> title(const UUID& sessionID) const;
    /// The terminal of a session; a null pointer when it has none. It may be ended meanwhile.
    [[nodiscard]] std::shared_ptr<TerminalSession> terminal(const UUID& sessionID) const;
    /// All of them, oldest first, without what only the system can tell.
    [[nodiscard]] std::vector<OpenPane> panes() const;
    /// The same for a person.
    [[nodiscard]] std::vector<PaneListing> list() const;
    /// Opens none any more, either.
    void closeAll();

  private:
    struct Pane {
        OpenPane sight;
        /// None for a preview.
        std::shared_ptr<TerminalSession> terminal{};
        /// Of a preview.
        std::string canvasID{};
    };

    [[nodiscard]] std::filesystem::path startDirectory(const std::optional<std::string>& wanted) const;
    [[nodiscard]] std::vector<std::string> environment(const UUID& id, const TerminalOpening& opening) const;
    [[nodiscard]] std::string uniqueTitle(const std::string& wanted) const;
    void end(const std::shared_ptr<TerminalSession>& terminal);

    const HostPaths paths_;
    const AgentDirectory& directory_;
    const SessionProofs& proofs_;
    ProcessLedger& ledger_;
    BitPageStore& bits_;
    HostTroubles& troubles_;
    mutable std::mutex mutex_;
    std::map<UUID, Pane> panes_;
    int lastNumber_ = 0;
    bool isClosed_ = false;
};

}  // namespace tarvo
