#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/A2AJSONRPC.hpp"
#include "TarvoHost/LoopbackDoor.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/ToolDesk.hpp"

namespace tarvo {

/// The mesh on the wire: the Agent-to-Agent protocol over JSON-RPC at "/a2a", in the name of a capability
/// token, and the agents' cards.
///
/// A card is chosen by the query's `tenant`, an agent's id, else by the token. What an agent does here goes
/// through the same gate, and into the same audit, as its tools: `agent_reply` for every message and for the
/// end of a task.
class A2AEndpoint {
  public:
    struct Parts {
        MeshDesk& mesh;
        ToolDesk& desk;
        /// The agent as a caller of tools, as far as the request tells; nothing for one that is gone.
        std::function<std::optional<ToolCaller>(const UUID& agentID, const HTTPRequest& request)> caller;
        /// "http://127.0.0.1:4711"
        std::function<std::string()> baseURL;
    };
    explicit A2AEndpoint(Parts parts) : parts_(std::move(parts)) {}

    [[nodiscard]] LoopbackRoom room();

  private:
    using Answer = Result<JSONValue, MeshRefusal>;
    struct Call;

    [[nodiscard]] std::optional<HTTPReply> refusal(const HTTPRequest& head) const;
    [[nodiscard]] HTTPReply card(const HTTPRequest& request) const;
    [[nodiscard]] HTTPReply rpc(const HTTPRequest& request, HTTPClientPresence& client);
    [[nodiscard]] Answer answer(const Call& call);
    [[nodiscard]] Answer sendMessage(const Call& call);
    [[nodiscard]] Answer getTask(const Call& call);
    [[nodiscard]] Answer cancelTask(const Call& call);
    [[nodiscard]] Answer originateMessage(const Call& call);
    [[nodiscard]] Answer listPeers(const Call& call);
    /// By a tool of the same effect.
    [[nodiscard]] Answer byTool(const Call& call, const std::string& tool);
    /// Runs it as the tool `agent_reply`: gate, person, audit.
    [[nodiscard]] Answer asReply(const Call& call, const JSONObject& arguments,
                                 const std::function<Answer()>& run);
    [[nodiscard]] JSONValue taskOf(const Call& call, const MeshDesk::Sent& sent) const;

    const Parts parts_;
};

}  // namespace tarvo
