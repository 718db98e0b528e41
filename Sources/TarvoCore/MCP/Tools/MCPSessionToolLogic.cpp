#include "MCP/Tools/MCPSessionToolLogic.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPTitleMatching.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"

namespace tarvo {
namespace {

using SessionListRequest = MCPSessionToolLogic::ListRequest;

std::vector<MCPToolSchema> sessionSchemas() {
    using Property = MCPToolInputSchema::Property;
    constexpr auto read = MCPToolSideEffect::read;
    constexpr auto& known = MCPSessionToolLogic::knownSessionTypes;
    const std::vector<std::string> types(known.begin(), known.end());
    return {
        MCPToolSchema::ofTool(
            "session_list", read,
            "Every session in this agent's workspace — terminals, bits, browser panes and canvas previews — "
            "with each one's working directory, the agent it runs as, whether a shell is actually alive in "
            "it, and the git worktree it was opened into. This is what window_list cannot tell you: a window "
            "is a rectangle, a session is what is running inside it. Optionally filtered by agent or by "
            "kind.",
            {{Property{"workspaceId", "string",
                       "A workspace UUID. Omit it: only your own workspace is readable."},
              Property{"agentId", "string", "Only sessions that run as the agent with this UUID."},
              Property{"sessionType", "string", "Only sessions of this type.", types},
              Property{"runningOnly", "boolean", "Only sessions with a shell that is alive. Default false."},
              Property{"title", "string",
                       "Only sessions whose title contains this; case and accents don't matter."}},
             {}}),
        MCPToolSchema::ofTool(
            "session_get", read,
            "Full detail for one session by id. Refused for a session in a workspace this agent is not "
            "scoped to.",
            {{Property{"sessionId", "string", "The session's UUID. Use session_list to find it."}},
             {"sessionId"}}),
    };
}

bool passesFilters(const MCPSessionSnapshot& session, const SessionListRequest& request) {
    return (!request.agentID || session.agentID == request.agentID) &&
           (!request.sessionType || session.sessionType == *request.sessionType) &&
           (!request.runningOnly || session.isShellRunning) &&
           (!request.title || MCPTitleMatching::matches(*request.title, session.title));
}

MCPToolOutcome listSessions(const JSONObject& arguments, const MCPCallerIdentity* caller,
                            MCPSessionReading* reader) {
    const auto request = MCPSessionToolLogic::decodeList(arguments, caller);
    if (!request) return request.error();
    if (reader == nullptr) return MCPToolOutcome::unavailable("session_list");
    JSONArray sessions;
    for (const auto& session : reader->sessions(request->workspaceID)) {
        if (passesFilters(session, *request)) sessions.emplace_back(session.wireForm());
    }
    const auto count = static_cast<std::int64_t>(sessions.size());
    return MCPToolOutcome::ok(
        {{"sessions", std::move(sessions)},
         {"count", count},
         {"workspaceId", request->workspaceID.text()},
         {"resolved", wireWord(request->scopeResolution)},
         {"detail",
          "Scoped to this agent's workspace. An empty list here means the workspace has no matching session "
          "— a workspace that could not be resolved is reported as an error instead."}});
}

MCPToolOutcome getSession(const JSONObject& arguments, const MCPCallerIdentity* caller,
                          MCPSessionReading* reader) {
    const auto scope = MCPScopeRefusal::resolve(caller, "session_get");
    if (!scope) return scope.error();
    const auto id = MCPToolArguments(arguments).uuid("sessionId");
    if (!id) return MCPToolOutcome::error("sessionId must be a session UUID.");
    if (reader == nullptr) return MCPToolOutcome::unavailable("session_get");
    const auto session = reader->session(*id);
    if (!session || session->workspaceID != *scope) {
        return MCPToolOutcome::error(
            fmt::format("No session with id {} is readable by this agent.", id->text()));
    }
    return MCPToolOutcome::ok({{"session", session->wireForm()},
                               {"workspaceId", scope->text()},
                               {"resolved", wireWord(caller->scopeResolution)}});
}

}  // namespace

const std::vector<MCPToolSchema>& MCPSessionToolLogic::toolSchemas() {
    static const std::vector<MCPToolSchema> table = sessionSchemas();
    return table;
}

const MCPToolNames& MCPSessionToolLogic::toolNames() {
    static const MCPToolNames names = namesOf(toolSchemas());
    return names;
}

MCPToolOutcome MCPSessionToolLogic::call(std::string_view name, const JSONObject& arguments,
                                         const MCPCallerIdentity* caller, MCPSessionReading* reader) {
    if (name == "session_list") return listSessions(arguments, caller, reader);
    if (name == "session_get") return getSession(arguments, caller, reader);
    return MCPToolOutcome::unknownTool(name);
}

Result<SessionListRequest, MCPToolOutcome> MCPSessionToolLogic::decodeList(const JSONObject& given,
                                                                           const MCPCallerIdentity* caller) {
    const auto scope = MCPScopeRefusal::resolve(caller, "session_list");
    if (!scope) return failure(scope.error());
    const MCPToolArguments arguments(given);
    if (arguments.hasMalformedUUID("workspaceId")) return refuse("workspaceId must be a workspace UUID.");
    const auto workspace = arguments.uuid("workspaceId");
    if (workspace && *workspace != *scope)
        return failure(MCPScopeRefusal::outOfScope("sessions in workspace", *workspace, *scope));
    if (arguments.hasMalformedUUID("agentId")) return refuse("agentId must be an agent UUID.");
    const auto type = arguments.text("sessionType");
    if (given.contains("sessionType") &&
        (!type ||
         std::find(knownSessionTypes.begin(), knownSessionTypes.end(), *type) == knownSessionTypes.end())) {
        return refuse(fmt::format("sessionType must be one of {}", fmt::join(knownSessionTypes, ", ")));
    }
    // What is not heard would be answered as if it had not been asked for.
    if (auto trouble = argumentRefusal(toolSchemas(), "session_list", given))
        return refuse(*std::move(trouble));
    return ListRequest{*scope,
                       caller->scopeResolution,
                       arguments.uuid("agentId"),
                       type,
                       arguments.bool_("runningOnly").value_or(false),
                       arguments.text("title")};
}

}  // namespace tarvo
