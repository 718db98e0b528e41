#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/MCPCredentials.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"
#include "TarvoHost/AgentDirectory.hpp"

namespace tarvo {

/// The tokens of one run of the host, one for each agent that is a program. Every start draws new ones; what
/// an earlier run gave out is worth nothing. May be used from several threads.
class CredentialIssuer {
  public:
    explicit CredentialIssuer(const std::vector<AgentRosterRecord>& agents);

    /// Writes `mcp.local.json` (mode 0600) into each agent's home, and into the user's home for the first
    /// agent. A home that can't be written to is told in the notices; the user's own is an error. `port` is
    /// what all of them name, and those provided later too.
    Result<void, std::string> write(const AgentDirectory& directory, const HostPaths& paths,
                                    std::uint16_t port, HostNotices& notices);
    /// Writes one agent's credentials into its home, and draws them first where it has none: for one that
    /// came to be after the start, and before a launch. Refused for one whose credentials were revoked.
    Result<void, std::string> provide(const UUID& agentID, const std::filesystem::path& agentHome);
    /// Nobody gets in any more in this agent's name. Were its credentials those in the user's home, they are
    /// the next agent's from now on; the error is that this could not be written.
    Result<void, std::string> revoke(const UUID& agentID);

    /// The agent that these two belong to. Takes the same time for every wrong token of the right length.
    [[nodiscard]] std::optional<UUID> agent(std::string_view token, std::string_view sessionID) const;

  private:
    struct Issued {
        UUID agentID;
        std::string token;
        std::string sessionID;
    };
    static Issued draw(const UUID& agentID);
    [[nodiscard]] MCPCredentials credentialsOf(const Issued& issued) const;
    [[nodiscard]] Result<void, std::string> writeFirst() const;

    mutable std::mutex mutex_;
    std::filesystem::path userHome_;
    std::uint16_t port_ = 0;
    std::vector<Issued> issued_;
    std::set<UUID> revoked_;
};

/// Proof that a call of an agent comes out of a terminal session of this run that works for it: a keyed hash
/// of both ids that only the host can make. To another agent it is worth nothing.
class SessionProofs {
  public:
    SessionProofs();
    [[nodiscard]] std::string proof(std::string_view sessionID, const UUID& agentID) const;
    [[nodiscard]] bool isValid(std::string_view sessionID, const UUID& agentID, std::string_view proof) const;

  private:
    std::string secret_;
};

}  // namespace tarvo
