#pragma once

#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/LoopbackDoor.hpp"
#include "TarvoHost/SessionPanes.hpp"
#include "TarvoHost/ToolDesk.hpp"

namespace tarvo {

/// The agents' way to their tools: POST to "/mcp/rpc", in the name of a token. What a tool refuses is a 200
/// all the same: the words are for the model.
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

    [[nodiscard]] LoopbackRoom room();
    /// The agent as a caller of tools, in the workspace that the request tells; nothing for one that is gone.
    [[nodiscard]] std::optional<ToolCaller> caller(const UUID& agentID, const HTTPRequest& request) const;

  private:
    [[nodiscard]] std::optional<HTTPReply> refusal(const HTTPRequest& head) const;
    [[nodiscard]] HTTPReply handle(const HTTPRequest& request, HTTPClientPresence& client);
    void resolveScope(const AgentRosterRecord& agent, const HTTPRequest& request,
                      MCPCallerIdentity& identity) const;

    const Parts parts_;
};

}  // namespace tarvo
