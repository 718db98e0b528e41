#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// The content of `mcp.local.json`: where the host listens and what it accepts. Written by the host at each
/// start, read anew by the bridge for each call.
struct MCPCredentials {
    /// TCP port of the host on 127.0.0.1; greater than 0.
    std::int64_t port = 0;
    std::string token;
    /// Not checked; may be empty.
    std::string sessionID;
    bool operator==(const MCPCredentials&) const = default;

    enum class Source { agentHome, host };
    enum class LoadError {
        /// The file can't be read.
        unreadable,
        /// Not JSON, or a key missing or of the wrong type.
        malformed,
        /// An empty token, or a port of zero or less.
        incomplete,
    };
    struct Resolved;

    static constexpr std::string_view noCredentialMessage =
        "TARVO is not reachable. Open TARVO and make sure it has at least one agent (Agents → New Agent), "
        "then try again — the "
        "connection is re-established automatically, with no reconfiguration.";
    static constexpr std::string_view staleCredentialMessage =
        "TARVO rejected this connection's stored credentials — they belong to an earlier run. Quit and "
        "reopen TARVO to reissue "
        "them; no provider settings need changing.";

    static Result<MCPCredentials, LoadError> load(const std::filesystem::path& agentHome);

    /// All the candidates, none to two, as `MCPCredentialCandidates` gives them.
    static std::vector<Resolved> resolve(const std::optional<std::filesystem::path>& agentHome,
                                         const std::filesystem::path& hostHome);
};

struct MCPCredentials::Resolved {
    MCPCredentials credentials;
    Source source;
    bool operator==(const Resolved&) const = default;
};

/// The candidates in the order in which they are to be tried, the agent's own before the host's. A host file
/// with the agent's port and token is the same connection and left out; so is any file that cannot be used.
/// Each is read when its turn comes: most calls need the first alone.
class MCPCredentialCandidates {
  public:
    MCPCredentialCandidates(std::optional<std::filesystem::path> agentHome, std::filesystem::path hostHome)
        : agentHome_(std::move(agentHome)), hostHome_(std::move(hostHome)) {}

    /// Nothing when there are no more.
    std::optional<MCPCredentials::Resolved> next();

  private:
    std::optional<std::filesystem::path> agentHome_;
    std::optional<std::filesystem::path> hostHome_;
    std::optional<MCPCredentials> own_;
};

template <>
inline constexpr auto wire<MCPCredentials::Source> = words<MCPCredentials::Source>(
    {{MCPCredentials::Source::agentHome, "agentHome"}, {MCPCredentials::Source::host, "host"}});

template <>
inline constexpr auto wire<MCPCredentials> = record(required("port", &MCPCredentials::port),
                                                    required("token", &MCPCredentials::token),
                                                    required("sessionID", &MCPCredentials::sessionID));

}  // namespace tarvo
