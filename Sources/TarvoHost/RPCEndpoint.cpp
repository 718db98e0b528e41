#include "TarvoHost/RPCEndpoint.hpp"

#include "JSON/JSONCodec.hpp"

namespace tarvo {
namespace {

struct RPCBody {
    std::string method;
    JSONValue params;
};

/// The parameters of a tool call; arguments may be left out.
struct ToolCallParams {
    std::string name;
    JSONObject arguments;
};

}  // namespace

template <>
inline constexpr auto wire<RPCBody> = record(required("method", &RPCBody::method),
                                             defaulted("params", &RPCBody::params));
template <>
inline constexpr auto wire<ToolCallParams> = record(required("name", &ToolCallParams::name),
                                                    defaulted("arguments", &ToolCallParams::arguments));

namespace {

/// The client names itself, in every line of the audit.
constexpr std::size_t maxClientNameBytes = 200;

/// A tool's outcome as the protocol has it (Model Context Protocol, "CallToolResult"): text for the model,
/// and the same structured.
std::string callResult(const MCPToolOutcome& outcome) {
    std::string body;
    JSONWriter writer(body);
    writer.beginObject();
    writer.key("content");
    writer.beginArray();
    writer.beginObject();
    writer.key("text");
    if (const auto* payload = outcome.payload()) {
        std::string text;
        JSONWriter(text).value(JSONValue(*payload));
        writer.string(text);
    } else {
        writer.string(*outcome.errorMessage());
    }
    writer.key("type");
    writer.string("text");
    writer.endObject();
    writer.endArray();
    writer.key("isError");
    writer.boolean(outcome.payload() == nullptr);
    if (const auto* payload = outcome.payload()) {
        writer.key("structuredContent");
        writer.value(JSONValue(*payload));
    }
    writer.endObject();
    return body;
}

}  // namespace

LoopbackRoom RPCEndpoint::room() {
    return {
        [](std::string_view path) { return path == "/mcp/rpc"; },
        {[this](const HTTPRequest& head) { return refusal(head); },
         [this](const HTTPRequest& request, HTTPClientPresence& client) { return handle(request, client); }}};
}

std::optional<HTTPReply> RPCEndpoint::refusal(const HTTPRequest& head) const {
    if (head.target != "/mcp/rpc") return refusedReply(404, "Nothing is here.");
    if (head.method != "POST") return refusedReply(405, "Only POST is served here.");
    const auto token = head.header("x-tarvo-agent-token");
    const auto session = head.header("x-tarvo-session");
    if (!token || !session || !parts_.credentials.agent(*token, *session))
        return refusedReply(401, "Unknown token or session.");
    return std::nullopt;
}

/// The agent's own workspace, else that of the terminal session of its own that the call provably comes out
/// of, else the active one.
void RPCEndpoint::resolveScope(const AgentRosterRecord& agent, const HTTPRequest& request,
                               MCPCallerIdentity& identity) const {
    if (agent.workspaceID && parts_.directory.hasWorkspace(*agent.workspaceID)) {
        identity.workspaceID = agent.workspaceID;
        identity.scopeResolution = MCPScopeResolution::pinnedToAgent;
        return;
    }
    const auto origin = request.header("x-tarvo-origin-session");
    const auto proof = request.header("x-tarvo-origin-proof");
    const bool isProven = origin && proof && parts_.proofs.isValid(*origin, agent.id, *proof);
    const auto sessionID = isProven ? UUID::parse(*origin) : std::nullopt;
    if (const auto workspace = sessionID ? parts_.panes.workspace(*sessionID) : std::nullopt) {
        identity.workspaceID = workspace;
        identity.scopeResolution = MCPScopeResolution::originSession;
    } else if (const auto active = parts_.directory.activeWorkspaceID()) {
        identity.workspaceID = active;
        identity.scopeResolution = MCPScopeResolution::activeWorkspaceFallback;
    }
}

std::optional<ToolCaller> RPCEndpoint::caller(const UUID& agentID, const HTTPRequest& request) const {
    const auto agent = parts_.directory.agent(agentID);
    if (!agent) return std::nullopt;
    ToolCaller caller;
    caller.identity.agentID = agent->id;
    caller.identity.name = agent->name;
    caller.identity.capabilities = parts_.directory.capabilities(agent->id);
    resolveScope(*agent, request, caller.identity);
    caller.mode = agent->autonomyMode;
    caller.client = std::string(request.header("x-tarvo-client").value_or("").substr(0, maxClientNameBytes));
    return caller;
}

HTTPReply RPCEndpoint::handle(const HTTPRequest& request, HTTPClientPresence& client) {
    const auto agent = parts_.credentials.agent(request.header("x-tarvo-agent-token").value_or(""),
                                                request.header("x-tarvo-session").value_or(""));
    const auto who = agent ? caller(*agent, request) : std::nullopt;
    if (!who) return refusedReply(401, "Unknown token or session.");
    constexpr JSONLimits limits{.maxDepth = 256};
    const auto body = decodeJSON<RPCBody>(request.body, limits);
    if (!body) return refusedReply(400, "The body is not a call: " + body.error().message());
    if (body->method == "tools/list")
        return {200, R"({"tools":)" + parts_.desk.toolsJSON(who->identity) + "}"};
    if (body->method == "tools/call") {
        const auto call = decodeJSONValue<ToolCallParams>(body->params);
        if (!call) {
            return {200, callResult(MCPToolOutcome::error(
                             "tools/call takes the tool's name and an object of arguments: " +
                             call.error().message() + "."))};
        }
        return {200, callResult(parts_.desk.call(call->name, call->arguments, *who, client))};
    }
    return refusedReply(404, "This host does not serve " + body->method + ".");
}

}  // namespace tarvo
