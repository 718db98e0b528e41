#include "TarvoHost/WorkspaceTools.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "TarvoHost/AgentChange.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Property = MCPToolInputSchema::Property;

std::vector<MCPToolSchema> workspaceSchemas() {
    constexpr auto read = MCPToolSideEffect::read;
    constexpr auto write = MCPToolSideEffect::write;
    const Property name{"name", "string",
                        fmt::format("One line of at most {} characters, which no other workspace has.",
                                    AgentChange::maxNameCharacters)};
    return {
        MCPToolSchema::ofTool(
            "workspace_current", read,
            "Tell the workspace that your calls act in, and how it was arrived at: pinned_to_agent, "
            "origin_session, active_workspace_fallback or unresolved. Call it when a tool says that you have "
            "no resolvable workspace, or when things are not where you expect them. It works without a "
            "workspace, and then tells what the user can do.",
            {}),
        MCPToolSchema::ofTool(
            "workspace_create", write,
            "Make a new, empty workspace for the user. It asks them first unless they decided otherwise. You "
            "stay in your own: which workspace an agent works in is the user's choice. Refused when a "
            "workspace of that name exists. There is no tool that undoes it.",
            {{name}, {"name"}}),
        MCPToolSchema::ofTool("workspace_update", write,
                              "Rename the workspace that you work in. Its id, and all that is in it, stay. "
                              "Others are refused. Call it again with the earlier name to undo.",
                              {{name}, {"name"}}),
    };
}

std::optional<WorkspaceRecord> workspaceOf(const AgentDirectory& directory, const UUID& id) {
    for (auto& workspace : directory.workspaces()) {
        if (workspace.id == id) return workspace;
    }
    return std::nullopt;
}

std::string_view wayOf(MCPScopeResolution resolution) {
    switch (resolution) {
        case MCPScopeResolution::pinnedToAgent:
            return "You are pinned to this workspace, whatever the user looks at.";
        case MCPScopeResolution::originSession:
            return "You are pinned to no workspace; this is the one of the terminal session that you run in.";
        case MCPScopeResolution::activeWorkspaceFallback:
            return "You are pinned to no workspace and run in no terminal session of TARVO, so this is the "
                   "user's active workspace, and changes with it.";
        case MCPScopeResolution::unresolved:
            break;
    }
    return "You have no workspace: you are pinned to none, run in no terminal session of TARVO, and no "
           "workspace is active. Tools that work in one refuse until you have one.";
}

MCPToolOutcome current(const MCPCallerIdentity& caller, const AgentDirectory& directory) {
    JSONObject answer{{"resolution", wireWord(caller.scopeResolution)}, {"agentId", caller.agentID.text()}};
    const auto workspace = caller.workspaceID ? workspaceOf(directory, *caller.workspaceID) : std::nullopt;
    answer.set("workspaceId", JSONValue::optional(caller.workspaceID));
    answer.set("name", workspace ? JSONValue(workspace->name) : JSONValue());
    answer.set("detail",
               fmt::format("{} To pin you to a workspace the user runs: tarvo agent set {} --workspace "
                           "WORKSPACE. A session that is opened in a workspace works in it, too.",
                           wayOf(caller.scopeResolution), caller.agentID.text()));
    return MCPToolOutcome::ok(std::move(answer));
}

JSONObject told(const WorkspaceRecord& workspace, std::string_view detail) {
    return {{"workspaceId", workspace.id.text()}, {"name", workspace.name}, {"detail", detail}};
}

}  // namespace

const std::vector<MCPToolSchema>& WorkspaceTools::toolSchemas() {
    static const std::vector<MCPToolSchema> table = workspaceSchemas();
    return table;
}

MCPToolOutcome WorkspaceTools::call(const std::string& tool, const JSONObject& arguments,
                                    const MCPCallerIdentity& caller, AgentDirectory& directory,
                                    const Clock& clock) {
    const bool isAboutScope = tool == "workspace_current";
    const auto scope = MCPScopeRefusal::resolve(&caller, tool);
    if (!scope && !(isAboutScope && caller.capabilities.isSkillEnabled(tool))) return scope.error();
    if (auto trouble = argumentRefusal(toolSchemas(), tool, arguments))
        return MCPToolOutcome::error(*std::move(trouble));
    if (isAboutScope) return current(caller, directory);

    const auto name = MCPToolArguments(arguments).text("name").value_or("");
    if (const auto refused = AgentChange::nameRefusal("name", name))
        return MCPToolOutcome::error(*refused + " Nothing was done.");
    const auto done = [&](const Result<WorkspaceRecord, std::string>& workspace, std::string_view detail) {
        if (workspace) return MCPToolOutcome::ok(told(*workspace, detail));
        return MCPToolOutcome::error(tool + " was not run: " + workspace.error());
    };
    if (tool == "workspace_create")
        return done(directory.addWorkspace(name, clock.now()),
                    "The workspace is empty, and you still work in your own. To have an agent work in it the "
                    "user runs tarvo agent set AGENT --workspace with its name.");
    if (tool == "workspace_update")
        return done(directory.renameWorkspace(*scope, name), "Your workspace is called so now.");
    return MCPToolOutcome::unknownTool(tool);
}

}  // namespace tarvo
