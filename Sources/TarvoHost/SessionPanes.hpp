#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "TarvoHost/BitPageStore.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/ProcessLedger.hpp"
#include "TarvoHost/TerminalSession.hpp"

namespace tarvo {

/// A pane as a person's list shows it.
struct PaneListing {
    std::string id;
    /// "terminal" or "bit page".
    std::string kind;
    std::string title;
    UUID workspaceID;
    std::string createdBy;
    Milliseconds createdAtMS;
    bool isRunning = false;
    /// Where a terminal was started; empty for a pane without one.
    std::string workingDirectory{};
};

template <>
inline constexpr auto wire<PaneListing> =
    record(required("id", &PaneListing::id), required("kind", &PaneListing::kind),
           required("title", &PaneListing::title), required("workspaceID", &PaneListing::workspaceID),
           required("createdBy", &PaneListing::createdBy), required("createdAtMS", &PaneListing::createdAtMS),
           required("isRunning", &PaneListing::isRunning),
           absentWhenEmpty("workingDirectory", &PaneListing::workingDirectory));

/// The panes of all workspaces that have a session id: shells in pseudo-terminals, which live as long as the
/// host, and bit pages, which are files.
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

    /// The workspace of a terminal session of this run.
    [[nodiscard]] std::optional<UUID> workspace(const UUID& sessionID) const;
    /// Whether the process runs in one of the terminal sessions.
    [[nodiscard]] bool holds(pid_t process) const;
    [[nodiscard]] std::optional<std::string> title(const UUID& sessionID) const;
    /// Oldest first.
    [[nodiscard]] std::vector<PaneListing> list() const;
    void closeAll();

  private:
    struct Pane {
        std::string title;
        UUID workspaceID;
        AgentSurfaceProvenance provenance;
        std::unique_ptr<TerminalSession> terminal;
        std::filesystem::path workingDirectory;
    };

    [[nodiscard]] std::filesystem::path startDirectory(const std::optional<std::string>& wanted) const;
    [[nodiscard]] std::vector<std::string> environment(const UUID& id, const UUID& agentID) const;
    void end(std::unique_ptr<TerminalSession> terminal);

    const HostPaths paths_;
    const AgentDirectory& directory_;
    const SessionProofs& proofs_;
    ProcessLedger& ledger_;
    BitPageStore& bits_;
    HostTroubles& troubles_;
    mutable std::mutex mutex_;
    std::map<UUID, Pane> panes_;
    int lastNumber_ = 0;
};

}  // namespace tarvo
