#include <fmt/format.h>

#include "MCP/Tools/MCPOrchestrationToolLogic.hpp"

namespace tarvo {
namespace {

std::vector<MCPToolSchema> orchestrationSchemas() {
    using Property = MCPToolInputSchema::Property;
    constexpr auto write = MCPToolSideEffect::write;
    return {
        MCPToolSchema::ofTool(
            "agent_launch", write,
            "Start an agent working: open a terminal in this agent's workspace, bind the named agent to it, "
            "deploy that agent's configuration into the working directory, and start its provider CLI. This "
            "is the tool to use when the user says 'start Claude on this' or 'get an agent working on X' — "
            "you do not type 'claude' or 'codex' into a shell, you name the agent and this resolves which "
            "CLI that agent uses. Check the reported launch state: 'cli_started' means the agent's tool is "
            "coming up, 'shell_only' means the agent has no usable default provider and you got a bare "
            "terminal. It cannot send text to the shell — there is no prompt argument, by design. Attributed "
            "to you in the UI. Subject to the same per-agent creation rate limit and lifetime cap as "
            "session_create. Close it again with session_close.",
            {{Property{"agentId", "string",
                       "The UUID of the agent to start. Use agent_list to find it. Launching yourself is "
                       "allowed but rarely what you want."},
              Property{"workingDirectory", "string",
                       "Absolute path to start in. Omit to use the agent's own recorded default. Two agents "
                       "cannot share one raw directory — if this one is already taken the call is refused "
                       "and says so."}},
             {"agentId"}}),
        MCPToolSchema::ofTool(
            "session_arrange", write,
            "Arrange the panes of this agent's workspace: set a column grid, swap two panes, show one "
            "full-bleed, or restore the grid. This acts on the workspace's own layout, so it is unambiguous "
            "however many windows are open and every window showing this workspace updates. Use it after "
            "opening panes so the user sees a deliberate arrangement rather than whatever order things "
            "happened to appear in. It cannot close or open a pane — use session_create and session_close "
            "for that.",
            {{Property{"operation",
                       "string",
                       "grid: rebuild into `columns` balanced columns. swap: exchange `sessionId` and "
                       "`withSessionId`. solo: show `sessionId` full-bleed, leaving the layout intact. "
                       "restore: leave solo and show the grid again.",
                       {"grid", "swap", "solo", "restore"}},
              Property{"columns", "integer",
                       fmt::format("For grid: how many columns, {} to {}",
                                   MCPOrchestrationToolLogic::minGridColumns,
                                   MCPOrchestrationToolLogic::maxGridColumns)},
              Property{"sessionId", "string", "For swap and solo: the pane's session UUID."},
              Property{"withSessionId", "string", "For swap: the session UUID to exchange it with."}},
             {"operation"}}),
        MCPToolSchema::ofTool(
            "session_update", write,
            "Rename a pane in this agent's workspace — a terminal, a bit page or a canvas preview. The new "
            "title is what the user sees on the tab and what session_list reports, so use it to label panes "
            "with what they are actually for instead of leaving the automatic name and describing the "
            "mapping in chat. It changes a label and nothing else: no process is touched, no pane is opened "
            "or closed, and calling it again with the old title puts it back.",
            {{Property{"sessionId", "string", "The session UUID to rename. Use session_list to find it."},
              Property{"title", "string",
                       fmt::format("The new title. Must not be blank, and at most {}",
                                   MCPOrchestrationToolLogic::maxTitleCharacters)}},
             {"sessionId", "title"}}),
        MCPToolSchema::ofTool(
            "session_focus", write,
            "Select a pane in the window the user is currently looking at, so the thing you are talking "
            "about is the thing in front of them. This acts only on the key window, and only when that "
            "window is already showing this agent's workspace — if the user has switched to another "
            "workspace the call is refused and tells you what they are looking at instead. It never reaches "
            "into a background window: an agent moving a window the user cannot see is worse than one moving "
            "the window they can.",
            {{Property{"sessionId", "string", "The session UUID to select. Use session_list to find it."}},
             {"sessionId"}}),
        MCPToolSchema::ofTool(
            "browser_focus", write,
            "Surface a browser window that already exists, instead of opening another one. When the user "
            "asks you to show them a page, call browser_list first — if a window already has it, focus that "
            "window rather than calling browser_open_window and leaving them with a fourth browser they did "
            "not ask for. Same key-window rule as session_focus: it acts on the window the user is looking "
            "at, and only when that window shows this agent's workspace.",
            {{Property{"windowId", "string", "The browser window's UUID, from browser_list."}},
             {"windowId"}}),
    };
}

}  // namespace

const std::vector<MCPToolSchema>& MCPOrchestrationToolLogic::toolSchemas() {
    static const std::vector<MCPToolSchema> table = orchestrationSchemas();
    return table;
}

const MCPToolNames& MCPOrchestrationToolLogic::toolNames() {
    static const MCPToolNames names = namesOf(toolSchemas());
    return names;
}

}  // namespace tarvo
