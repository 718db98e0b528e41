#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ClientPipe.hpp"
#include "HostConnection.hpp"
#include "MCP/MCPCredentials.hpp"
#include "MCP/MCPMessage.hpp"

namespace tarvo {

/// What came of forwarding one request to the host.
struct ForwardSuccess {
    std::string body;
};
struct ForwardFailure {
    std::string message;
};
/// The host does not know the token.
struct ForwardRejected {};
using ForwardOutcome = std::variant<ForwardSuccess, ForwardFailure, ForwardRejected, ClientGone>;

/// The loop of `tarvo-mcp`: one line in, at most one line out, then the next. Discovery and housekeeping are
/// answered here, everything else goes to the host. No message and no host can end it, only the client.
class Bridge {
  public:
    static constexpr std::string_view serverName = "tarvo-mcp";
    static constexpr std::string_view serverVersion = "1.0.0";
    static constexpr std::string_view legacyProtocolVersion = "2025-06-18";

    Bridge(ClientPipe& client, HostConnection& host) : client_(client), host_(host) {}

    /// Returns when the client has closed its writing end or stopped reading.
    void run();

  private:
    // These give false when the client is gone.
    bool handleWithinMemory(std::string_view line);
    bool handle(std::string_view line);
    bool emit(const MCPResponse& response);
    bool forwardToHost(const MCPRequest& request, bool isModern);

    void captureClientInfo(const MCPRequest& request);
    ForwardOutcome forward(const MCPRequest& request, const MCPCredentials& credentials);
    [[nodiscard]] std::string requestHead(const MCPCredentials& credentials, std::size_t bodyBytes) const;

    ClientPipe& client_;
    HostConnection& host_;
    std::optional<std::string> connectedClientName_;
};

}  // namespace tarvo
