#pragma once

#include <atomic>
#include <cstdint>

#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/HTTPServer.hpp"
#include "TarvoHost/SessionPanes.hpp"
#include "TarvoHost/ToolDesk.hpp"

namespace tarvo {

/// The agents' way in: POST to "/mcp/rpc" on the loopback, in the name of a token.
///
/// A page in a browser must not get here, even one that knows a token: a foreign `Origin` is refused, and so
/// is a `Host` that is not this listener's own, which a name pointed at the loopback would bring (DNS
/// rebinding). What a tool refuses is a 200 all the same: the words are for the model.
class RPCEndpoint {
  public:
    struct Parts {
        const AgentDirectory& directory;
        const CredentialIssuer& credentials;
        const SessionProofs& proofs;
        const SessionPanes& panes;
        ToolDesk& desk;
    };
    explicit RPCEndpoint(Parts parts) : parts_(parts) {}

    /// What the listener serves. The port is told once it is known, before the server starts.
    [[nodiscard]] HTTPService service();
    void setPort(std::uint16_t port) { port_ = port; }

  private:
    [[nodiscard]] std::optional<HTTPReply> refusal(const HTTPRequest& head) const;
    [[nodiscard]] HTTPReply handle(const HTTPRequest& request, HTTPClientPresence& client);
    [[nodiscard]] std::optional<ToolCaller> caller(const HTTPRequest& request) const;
    void resolveScope(const AgentRosterRecord& agent, const HTTPRequest& request,
                      MCPCallerIdentity& identity) const;

    const Parts parts_;
    std::atomic<std::uint16_t> port_ = 0;
};

}  // namespace tarvo
