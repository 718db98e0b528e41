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

HTTPReply refused(unsigned status, std::string_view why) {
    return {status, JSONValue(JSONObject{{"error", why}}).serialized()};
}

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

HTTPService RPCEndpoint::service() {
    return {
        [this](const HTTPRequest& head) { return refusal(head); },
        [this](const HTTPRequest& request, HTTPClientPresence& client) { return handle(request, client); }};
}

std::optional<HTTPReply> RPCEndpoint::refusal(const HTTPRequest& head) const {
    const auto port = std::to_string(port_.load());
    const auto isOwn = [&](std::string_view authority) {
        return authority == "127.0.0.1:" + port || authority == "localhost:" + port;
    };
    const auto host = head.header("host");
    if (!host) return refused(400, "A request must name its host, once.");
    if (!isOwn(*host)) return refused(403, "This host is not named so.");
    if (head.headerCount("origin") > 0) {
        const auto origin = head.header("origin");
        constexpr std::string_view scheme = "http://";
        if (!origin || !origin->starts_with(scheme) || !isOwn(origin->substr(scheme.size()))) {
            return refused(403, "Pages of other origins have no business here.");
        }
    }
    if (head.target != "/mcp/rpc") return refused(404, "Nothing is here.");
    if (head.method != "POST") return refused(405, "Only POST is served here.");
    const auto token = head.header("x-tarvo-agent-token");
    const auto session = head.header("x-tarvo-session");
    if (!token || !session || !parts_.credentials.agent(*token, *session))
        return refused(401, "Unknown token or session.");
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

std::optional<ToolCaller> RPCEndpoint::caller(const HTTPRequest& request) const {
    const auto id = parts_.credentials.agent(request.header("x-tarvo-agent-token").value_or(""),
                                             request.header("x-tarvo-session").value_or(""));
    const auto agent = id ? parts_.directory.agent(*id) : std::nullopt;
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
    const auto who = caller(request);
    if (!who) return refused(401, "Unknown token or session.");
    constexpr JSONLimits limits{.maxDepth = 256};
    const auto body = decodeJSON<RPCBody>(request.body, limits);
    if (!body) return refused(400, "The body is not a call: " + body.error().message());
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
    return refused(404, "This host does not serve " + body->method + ".");
}

}  // namespace tarvo
