#include "MCP/Tools/MCPOrchestrationToolLogic.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "MCP/Tools/MCPCreationToolLogic.hpp"
#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

constexpr std::string_view operationWords = "grid, swap, solo, restore";

std::optional<std::string> launchArgumentRefusal(const JSONObject& given) {
    const MCPToolArguments arguments(given);
    if (!arguments.uuid("agentId")) return "agentId must be a UUID.";
    const auto* directory = given.find("workingDirectory");
    // One that is no text must not pass for one left out, and start the agent somewhere else.
    if (directory != nullptr && !directory->isNull() && directory->stringValue() == nullptr)
        return "workingDirectory must be of type string. Nothing was done.";
    const auto path = arguments.text("workingDirectory");
    return path ? MCPCreationToolLogic::workingDirectoryRefusal(*path) : std::nullopt;
}

Result<MCPArrangeOperation, MCPToolOutcome> decodeSwap(const MCPToolArguments& arguments) {
    const auto one = arguments.uuid("sessionId");
    const auto other = arguments.uuid("withSessionId");
    if (!one || !other) return refuse("swap requires sessionId and withSessionId, both UUIDs.");
    if (*one == *other)
        return refuse("swap needs two different panes; sessionId and withSessionId are the same.");
    return MCPArrangeOperation{MCPArrangeOperation::Swap{*one, *other}};
}

Result<MCPArrangeOperation, MCPToolOutcome> decodeGrid(const MCPToolArguments& arguments) {
    const auto columns = arguments.integer("columns");
    if (!columns) {
        return refuse(fmt::format("grid requires columns, an integer from {} to {}.",
                                  MCPOrchestrationToolLogic::minGridColumns,
                                  MCPOrchestrationToolLogic::maxGridColumns));
    }
    if (*columns < MCPOrchestrationToolLogic::minGridColumns ||
        *columns > MCPOrchestrationToolLogic::maxGridColumns) {
        return refuse(fmt::format(
            "columns must be from {} to {}; {} is outside what the grid presets can express.",
            MCPOrchestrationToolLogic::minGridColumns, MCPOrchestrationToolLogic::maxGridColumns, *columns));
    }
    return MCPArrangeOperation{MCPArrangeOperation::Grid{*columns}};
}

Result<MCPArrangeOperation, MCPToolOutcome> decodeOperation(const MCPToolArguments& arguments) {
    const auto word = arguments.text("operation");
    if (!word) return refuse(fmt::format("operation is required and must be one of {}.", operationWords));
    if (*word == "restore") return MCPArrangeOperation{MCPArrangeOperation::Restore{}};
    if (*word == "solo") {
        const auto id = arguments.uuid("sessionId");
        if (!id) return refuse("solo requires sessionId, a UUID.");
        return MCPArrangeOperation{MCPArrangeOperation::Solo{*id}};
    }
    if (*word == "swap") return decodeSwap(arguments);
    if (*word == "grid") return decodeGrid(arguments);
    return refuse(fmt::format("operation must be one of {}; got \"{}\".", operationWords, *word));
}

MCPToolOutcome launchAgent(const MCPOrchestrationCall& call) {
    const auto request = MCPOrchestrationToolLogic::decodeAgentLaunch(call);
    if (!request) return request.error();
    if (call.launcher == nullptr) return MCPToolOutcome::unavailable(call.name);
    return MCPOrchestrationToolLogic::respondToLaunch(call.launcher->launchAgent(*request));
}

MCPToolOutcome arrangePanes(const MCPOrchestrationCall& call) {
    const auto request = MCPOrchestrationToolLogic::decodeArrange(call.arguments, call.caller);
    if (!request) return request.error();
    if (call.arranger == nullptr) return MCPToolOutcome::unavailable(call.name);
    return MCPOrchestrationToolLogic::respondToArrange(call.arranger->arrangePanes(*request),
                                                       request->workspaceID);
}

MCPToolOutcome retitleSession(const MCPOrchestrationCall& call) {
    const auto request = MCPOrchestrationToolLogic::decodeRetitle(call.arguments, call.caller);
    if (!request) return request.error();
    if (call.retitler == nullptr) return MCPToolOutcome::unavailable(call.name);
    return MCPOrchestrationToolLogic::respondToRetitle(call.retitler->retitleSession(*request),
                                                       request->sessionID, request->workspaceID);
}

MCPToolOutcome focusPane(const MCPOrchestrationCall& call) {
    const auto request =
        MCPOrchestrationToolLogic::decodeFocus(call.arguments, "sessionId", call.caller, call.name);
    if (!request) return request.error();
    if (call.focuser == nullptr) return MCPToolOutcome::unavailable(call.name);
    return MCPOrchestrationToolLogic::respondToFocus(call.focuser->focusPane(*request), request->workspaceID,
                                                     "session");
}

MCPToolOutcome focusBrowserWindow(const MCPOrchestrationCall& call) {
    const auto request =
        MCPOrchestrationToolLogic::decodeFocus(call.arguments, "windowId", call.caller, call.name);
    if (!request) return request.error();
    if (call.focuser == nullptr) return MCPToolOutcome::unavailable(call.name);
    return MCPOrchestrationToolLogic::respondToFocus(call.focuser->focusBrowserWindow(*request),
                                                     request->workspaceID, "browser window");
}

struct OrchestrationTool {
    std::string_view name;
    MCPToolOutcome (*run)(const MCPOrchestrationCall&);
};

constexpr OrchestrationTool orchestrationTools[] = {{"agent_launch", launchAgent},
                                                    {"session_arrange", arrangePanes},
                                                    {"session_update", retitleSession},
                                                    {"session_focus", focusPane},
                                                    {"browser_focus", focusBrowserWindow}};

bool spendsBudget(std::string_view tool) {
    return std::find(MCPOrchestrationToolLogic::creationToolNames.begin(),
                     MCPOrchestrationToolLogic::creationToolNames.end(),
                     tool) != MCPOrchestrationToolLogic::creationToolNames.end();
}

}  // namespace

MCPToolOutcome MCPOrchestrationToolLogic::call(const MCPOrchestrationCall& call) {
    for (const auto& tool : orchestrationTools) {
        if (tool.name == call.name) return tool.run(call);
    }
    return MCPToolOutcome::unknownTool(call.name);
}

std::optional<CreatableResource> MCPOrchestrationToolLogic::resource(std::string_view createdBy) {
    return spendsBudget(createdBy) ? std::optional(CreatableResource::session) : std::nullopt;
}

std::optional<std::string_view> MCPOrchestrationToolLogic::inverseTool(std::string_view tool) {
    return spendsBudget(tool) ? std::optional<std::string_view>("session_close") : std::nullopt;
}

Result<MCPAgentLaunchRequest, MCPToolOutcome> MCPOrchestrationToolLogic::decodeAgentLaunch(
    const MCPOrchestrationCall& call) {
    const auto admission = admitExternal(
        {call.name, call.caller, call.governor, call.now, launchArgumentRefusal(call.arguments)},
        resource(call.name));
    if (!admission) return failure(admission.error());
    const MCPToolArguments arguments(call.arguments);
    return MCPAgentLaunchRequest{admission->workspaceID, *arguments.uuid("agentId"),
                                 arguments.text("workingDirectory"), admission->provenance};
}

Result<MCPArrangeRequest, MCPToolOutcome> MCPOrchestrationToolLogic::decodeArrange(
    const JSONObject& arguments, const MCPCallerIdentity* caller) {
    const auto scope = MCPScopeRefusal::resolve(caller, "session_arrange");
    if (!scope) return failure(scope.error());
    const auto operation = decodeOperation(MCPToolArguments(arguments));
    if (!operation) return failure(operation.error());
    return MCPArrangeRequest{*scope, *operation};
}

Result<MCPSessionRetitleRequest, MCPToolOutcome> MCPOrchestrationToolLogic::decodeRetitle(
    const JSONObject& given, const MCPCallerIdentity* caller) {
    const auto scope = MCPScopeRefusal::resolve(caller, "session_update");
    if (!scope) return failure(scope.error());
    const MCPToolArguments arguments(given);
    const auto id = arguments.uuid("sessionId");
    if (!id) return refuse("sessionId must be a UUID.");
    auto title = arguments.text("title");
    if (!title) return refuse("title is required and must not be blank.");
    if (hasMoreCharactersThan(*title, maxTitleCharacters))
        return refuse(fmt::format("title must be at most {} characters.", maxTitleCharacters));
    if (auto refusal = MCPCreationToolLogic::plainTitleRefusal(given)) return refuse(*std::move(refusal));
    return MCPSessionRetitleRequest{*scope, *id, *std::move(title)};
}

Result<MCPFocusRequest, MCPToolOutcome> MCPOrchestrationToolLogic::decodeFocus(
    const JSONObject& arguments, std::string_view key, const MCPCallerIdentity* caller,
    std::string_view tool) {
    const auto scope = MCPScopeRefusal::resolve(caller, tool);
    if (!scope) return failure(scope.error());
    const auto id = MCPToolArguments(arguments).uuid(key);
    if (!id) return refuse(std::string(key) + " must be a UUID.");
    return MCPFocusRequest{*scope, *id};
}

std::string MCPOrchestrationToolLogic::nextStep(const MCPLaunchedAgentSession& session) {
    if (session.launch == MCPLaunchedAgentSession::LaunchState::cliStarted) {
        return fmt::format(
            "The terminal is open, {} is bound to it, and its CLI was queued to run as the shell comes up. "
            "The pane is attributed to you in the TARVO UI. Close it with session_close.{}",
            session.agentName, session.detail ? " " + *session.detail : "");
    }
    return fmt::format(
        "The terminal is open and {} is bound to it, but no CLI was started: {} Do NOT try to fix this by "
        "editing roster/agents.json or anything else under .fennimark/tarvo: the running app owns that file "
        "and rewrites it from memory, so an out-of-band edit is discarded and this message repeats verbatim. "
        "Call agent_set_provider — with a providerId from provider_list that is installed and enabled — "
        "rather than retrying agent_launch; this will not change until a launchable provider is set that "
        "way. Close the pane with session_close.",
        session.agentName,
        session.detail.value_or("that agent has no enabled command-line provider set as its default."));
}

MCPToolOutcome MCPOrchestrationToolLogic::respondToLaunch(const MCPAgentLaunchOutcome& outcome) {
    return std::visit(
        overloaded{
            [](const MCPAgentLaunchOutcome::Launched& launched) {
                auto reply = launched.session.wireForm();
                reply.set("detail", nextStep(launched.session));
                return MCPToolOutcome::ok(std::move(reply));
            },
            [](const MCPAgentLaunchOutcome::DirectoryCollision& collision) {
                return MCPToolOutcome::error(fmt::format(
                    "Another agent is already bound to {}, and two agents cannot share one working directory "
                    "— the second would overwrite the first's identity file. Launch this agent in a "
                    "different directory, or give it its own worktree. Nothing was created.",
                    collision.directory));
            },
            [](const MCPAgentLaunchOutcome::Failed& failed) {
                return MCPToolOutcome::error(
                    fmt::format("agent_launch could not start the agent: {} Nothing usable was created; your "
                                "creation budget was still spent, so do not retry in a loop.",
                                failed.reason));
            },
            [](const MCPAgentLaunchOutcome::AgentNotFound&) {
                return MCPToolOutcome::error(
                    "No agent with that id exists in this app. Call agent_list to see the roster; nothing "
                    "was created, but your creation budget was still spent, so do not retry in a loop.");
            },
            [](const MCPAgentLaunchOutcome::AgentNotInWorkspace&) {
                return MCPToolOutcome::error(
                    "That agent belongs to another workspace and cannot be launched into yours. Nothing was "
                    "created.");
            },
        },
        outcome.outcome);
}

MCPToolOutcome MCPOrchestrationToolLogic::respondToArrange(const MCPArrangeOutcome& outcome,
                                                           const UUID& scope) {
    return std::visit(
        overloaded{
            [&](const MCPArrangeOutcome::Arranged& arranged) {
                return MCPToolOutcome::ok(
                    {{"arranged", true}, {"workspaceId", scope.text()}, {"detail", arranged.description}});
            },
            [](const MCPArrangeOutcome::PaneNotFound& pane) {
                return MCPToolOutcome::error(
                    fmt::format("No pane with id {} is open in this workspace. It may have been closed. Call "
                                "session_list for what is actually there.",
                                pane.id.text()));
            },
            [&](const MCPArrangeOutcome::OutOfScope& pane) {
                return MCPToolOutcome::error(
                    fmt::format("This agent is scoped to workspace {} and may not arrange pane {}, which "
                                "belongs to another workspace.",
                                scope.text(), pane.id.text()));
            },
            [](const MCPArrangeOutcome::Empty&) {
                return MCPToolOutcome::error(
                    "This workspace has no panes to arrange yet. Open one with session_create or "
                    "agent_launch first.");
            },
            [](const MCPArrangeOutcome::NotMeasured&) {
                return MCPToolOutcome::error(
                    "This workspace has panes but has never been shown in a window, so there is no pane area "
                    "to rebuild a grid against. Ask the user to open it first. Nothing was changed.");
            },
        },
        outcome.outcome);
}

MCPToolOutcome MCPOrchestrationToolLogic::respondToRetitle(const MCPSessionRetitleOutcome& outcome,
                                                           const UUID& sessionID, const UUID& scope) {
    return std::visit(
        overloaded{
            [&](const MCPSessionRetitleOutcome::Retitled& retitled) {
                return MCPToolOutcome::ok(
                    {{"sessionId", sessionID.text()},
                     {"workspaceId", scope.text()},
                     {"title", retitled.title},
                     {"previousTitle", retitled.previous},
                     {"detail", fmt::format("The pane is now titled \"{}\" (was \"{}\"). session_list "
                                            "reports the new title and the user sees it on the tab.",
                                            retitled.title, retitled.previous)}});
            },
            [&](const MCPSessionRetitleOutcome::NotFound&) {
                return MCPToolOutcome::error(
                    fmt::format("No session with id {} is open in this app. It may have been closed. Call "
                                "session_list for what is actually there.",
                                sessionID.text()));
            },
            [&](const MCPSessionRetitleOutcome::OutOfScope&) {
                return MCPToolOutcome::error(
                    fmt::format("This agent is scoped to workspace {} and may not rename session {}, which "
                                "belongs to another workspace.",
                                scope.text(), sessionID.text()));
            },
        },
        outcome.outcome);
}

MCPToolOutcome MCPOrchestrationToolLogic::respondToFocus(const MCPFocusOutcome& outcome, const UUID& scope,
                                                         std::string_view what) {
    return std::visit(
        overloaded{
            [&](const MCPFocusOutcome::Focused& focused) {
                return MCPToolOutcome::ok(
                    {{"focused", true},
                     {"workspaceId", scope.text()},
                     {"title", focused.title},
                     {"detail", focused.title + " is now selected in the window the user is looking at."}});
            },
            [&](const MCPFocusOutcome::KeyWindowShowsAnotherWorkspace& shown) {
                return MCPToolOutcome::error(fmt::format(
                    "The window the user is looking at is showing {}, not your workspace {}, and this tool "
                    "will not reach into a window they cannot see. The arrangement tools still work — "
                    "session_arrange acts on the workspace itself — but selection follows the user. Tell "
                    "them what you wanted to show rather than retrying.",
                    shown.workspaceID ? "workspace " + shown.workspaceID->text() : "no workspace",
                    scope.text()));
            },
            [&](const MCPFocusOutcome::NotFound&) {
                return MCPToolOutcome::error(fmt::format("No {} with that id is open in this app.", what));
            },
            [&](const MCPFocusOutcome::OutOfScope&) {
                return MCPToolOutcome::error(
                    fmt::format("This agent is scoped to workspace {} and may not focus {} belonging to "
                                "another workspace.",
                                scope.text(), what));
            },
            [](const MCPFocusOutcome::NoKeyWindow&) {
                return MCPToolOutcome::error(
                    "No TARVO window is currently focused, so there is no window to select in. TARVO may be "
                    "in the background or minimised. This is not a failure you can retry around — say so, "
                    "and let the user bring the app forward.");
            },
            [](const MCPFocusOutcome::NotABrowserWindow&) {
                return MCPToolOutcome::error(
                    "That id is a pane but not a browser window. Call browser_list for the browser windows "
                    "that actually exist.");
            },
        },
        outcome.outcome);
}

}  // namespace tarvo
