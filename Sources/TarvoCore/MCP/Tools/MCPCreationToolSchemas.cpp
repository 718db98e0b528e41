#include "MCP/Tools/MCPCreationToolLogic.hpp"

namespace tarvo {
namespace {

std::vector<MCPToolSchema> creationSchemas() {
    constexpr auto write = MCPToolSideEffect::write;
    constexpr auto destructive = MCPToolSideEffect::destructive;
    return {
        MCPToolSchema::ofTool(
            "session_create", write,
            "Open a new terminal session in this agent's workspace and start its shell. The pane appears in "
            "the workspace grid immediately and is attributed to you in the UI — the user can see which "
            "agent "
            "opened it. Subject to a per-agent creation rate limit and lifetime cap; a refusal names the "
            "limit "
            "and when it resets. Close it again with session_close.",
            {{MCPToolInputSchema::Property{"title", "string", "The pane's title. Omit for an automatic one."},
              MCPToolInputSchema::Property{
                  "workingDirectory", "string",
                  "Absolute path to start the shell in. Omit for the default. A directory TARVO has no "
                  "access grant for falls back to the user's home rather than failing silently."}},
             {}}),
        MCPToolSchema::ofTool(
            "session_close", destructive,
            "Close a session in this agent's workspace, terminating its shell. This destroys a live process "
            "and any unsaved state in that pane, including a bit's text — it always asks the user first, in "
            "every autonomy mode. This is the inverse of session_create and of bit_page_create.",
            {{MCPToolInputSchema::Property{"sessionId", "string", "The session's UUID."}}, {"sessionId"}}),
        MCPToolSchema::ofTool(
            "browser_open_window", write,
            "Open a browser pane in this agent's workspace AND start a browser engine in it, so the other "
            "browser_* tools can drive it. This is the tool that makes the rest of the browser namespace "
            "usable: every browser_* tool takes a windowId, and until this call there is no window to name. "
            "Check the reported runtime state — 'running' means you can act now, 'starting' means poll "
            "browser_get_window first. Attributed to you in the UI. Close it with browser_close_window.",
            {{MCPToolInputSchema::Property{"url", "string", "The address to open. Omit for a blank window."},
              MCPToolInputSchema::Property{"title", "string",
                                           "The pane's title. Omit for an automatic one."}},
             {}}),
        MCPToolSchema::ofTool(
            "browser_close_window", destructive,
            "Close a browser window in this agent's workspace: the pane is removed, the browser process is "
            "terminated, and an isolated profile's storage is discarded. Irreversible, so it always asks the "
            "user first, in every autonomy mode. This is the inverse of browser_open_window.",
            {{MCPToolInputSchema::Property{"windowId", "string", "The browser window's UUID."}},
             {"windowId"}}),
        MCPToolSchema::ofTool(
            "canvas_create", write,
            "Get the canvas to draw on, creating one only if it does not already exist. If a canvas in this "
            "workspace already carries the title you pass, this returns THAT canvas instead of making a "
            "second "
            "one — so when the user says \"draw in the Workspace Canvas\", pass that title and build into "
            "what "
            "comes back. Never create a new canvas because you could not find the one the user meant: if the "
            "title matches more than one, this refuses and lists them, and you should ask the user which "
            "they "
            "mean. Optionally drops a read-only preview pane into the grid so the user can see it rather "
            "than "
            "finding a row in a list they are not looking at. Attributed to you in the UI. Delete it again "
            "with canvas_delete. To draw on it, use canvas_create_elements — never edit the stored canvas "
            "file "
            "directly, which bypasses the live canvas and the Neural Map.",
            {{MCPToolInputSchema::Property{
                  "title", "string",
                  "The canvas title. Omit for an automatic one. If a canvas with this title already "
                  "exists in the workspace it is returned rather than duplicated."},
              MCPToolInputSchema::Property{"attachPreview", "boolean",
                                           "Also open a read-only preview pane for it. Defaults to true."}},
             {}}),
        MCPToolSchema::ofTool(
            "canvas_delete", destructive,
            "Delete a whole canvas in this agent's workspace and its stored drawing. This is not "
            "canvas_delete_elements — that removes shapes from a canvas and can be undone with "
            "canvas_restore_elements; this removes the canvas itself and cannot. It always asks the user "
            "first, in every autonomy mode. This is the inverse of canvas_create.",
            {{MCPToolInputSchema::Property{"canvasId", "string", "The canvas's id."}}, {"canvasId"}}),
        MCPToolSchema::ofTool(
            "bit_page_create", write,
            "Create a new Bit PAGE — a markdown note pane — in this agent's workspace, with its text set at "
            "creation, and return the pane's session id. This creates a pane in the running app; it does NOT "
            "create a Fennimark work-management record, which is what the cloud server's bits_create does. "
            "There is no tool to edit a bit afterwards, so write the content you want in this call. "
            "Attributed to you in the UI. Its inverse is session_close: a bit page is a pane, and closing "
            "the "
            "pane removes it.",
            {{MCPToolInputSchema::Property{"title", "string", "The bit's title. Omit for an automatic one."},
              MCPToolInputSchema::Property{"text", "string",
                                           "The bit's markdown content. Settable only here."}},
             {}}),
    };
}

}  // namespace

const std::vector<MCPToolSchema>& MCPCreationToolLogic::toolSchemas() {
    static const std::vector<MCPToolSchema> table = creationSchemas();
    return table;
}

const MCPToolNames& MCPCreationToolLogic::toolNames() {
    static const MCPToolNames names = namesOf(toolSchemas());
    return names;
}

}  // namespace tarvo
