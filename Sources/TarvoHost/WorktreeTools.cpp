#include "TarvoHost/WorktreeTools.hpp"

#include <fmt/format.h>

#include "MCP/Tools/MCPRepositoryToolLogic.hpp"
#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Text/Graphemes.hpp"
#include "Text/UTF8.hpp"
#include "Worktrees/WorktreeService.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxNameCharacters = 100;
/// Beyond these an answer tells only how many there were.
constexpr std::size_t maxToldFiles = 200;

std::vector<MCPToolSchema> worktreeSchemas() {
    return {MCPToolSchema::ofTool(
        "worktree_create", MCPToolSideEffect::write,
        "Make a git worktree, a second checkout on a new branch, so that an agent can work in it without "
        "touching the files another one is editing. It stands in .fennimark/worktrees of the repository, on "
        "branch worktree-NAME, begun at the remote's default branch or, without one, at what the main "
        "checkout has. Only repositories that a session of this workspace is open in can be used; repo_list "
        "tells which. Refused when a worktree or branch of that name exists: choose another name, never "
        "delete one to make room. Start an agent in it with agent_launch and the path as workingDirectory. "
        "Nothing is removed by TARVO while it holds work that is nowhere else.",
        {{MCPToolInputSchema::Property{
              "name", "string",
              "A short name for the work, such as fix-login. Letters, digits, '.', '_' and '-' are kept, "
              "everything else becomes '-'."},
          MCPToolInputSchema::Property{
              "repositoryPath", "string",
              "The repository's main checkout, as repo_list gives it. Omit when exactly one repository has a "
              "session open in this workspace."}},
         {"name"}})};
}

Result<std::string, MCPToolOutcome> chosenRepository(const std::optional<std::string>& asked,
                                                     const UUID& workspaceID,
                                                     const WorktreeTools::Parts& parts) {
    const auto filesystem = MCPGitLayoutFileSystem::live();
    const auto found =
        MCPRepositoryToolLogic::discover(parts.repositories.sessionOrigins(workspaceID), filesystem)
            .repositories;
    std::vector<std::string> paths;
    for (const auto& repository : found) {
        // A ".git" file can name any repository; only one that has that checkout on record counts.
        if (!repository.occupantsByWorktree.empty()) paths.push_back(repository.repositoryPath);
    }
    const auto refuse = [](std::string words) { return failure(MCPToolOutcome::error(std::move(words))); };
    if (paths.empty()) {
        return refuse(
            "worktree_create made nothing: no session of this workspace is open in a git repository. Open "
            "one "
            "with session_create and a workingDirectory inside the repository, then call again.");
    }
    const auto all = repaired(fmt::format("{}", fmt::join(paths, ", ")));
    if (asked) {
        const auto wanted = filesystem.canonicalize(*asked);
        for (const auto& path : paths) {
            if (path == wanted) return path;
        }
        return refuse(
            fmt::format("worktree_create made nothing: {} is no repository that a session of this "
                        "workspace is open in. Those are: {}.",
                        *asked, all));
    }
    if (paths.size() > 1) {
        return refuse(
            fmt::format("worktree_create made nothing: sessions of this workspace are open in {} "
                        "repositories. Call again with repositoryPath set to one of: {}.",
                        paths.size(), all));
    }
    return paths.front();
}

std::string_view adviceFor(const WorktreeError& error) {
    if (error.standing)
        return "Tell the user: the worktree can be used, but what should have been put into it is not all "
               "there.";
    if (const auto* git = std::get_if<GitError>(&error.cause)) {
        if (std::holds_alternative<GitError::WorktreeAlreadyExists>(git->reason))
            return "Call again with another name, or look with worktree_list whether that one is what you "
                   "want.";
        if (std::holds_alternative<GitError::CommandFailed>(git->reason))
            return "If a branch of that name exists, call again with another name; else tell the user what "
                   "git "
                   "said.";
        return "Nothing was made. Tell the user rather than retrying in a loop.";
    }
    if (std::holds_alternative<WorktreeError::Refused>(error.cause))
        return "Nothing was made. Correct the argument, or tell the user.";
    return "Nothing was made. Tell the user which file is in the way.";
}

MCPToolOutcome answer(const WorktreeCreation& made) {
    JSONArray copied;
    for (const auto& path : made.files.copied) {
        if (copied.size() < maxToldFiles) copied.push_back(repaired(path));
    }
    JSONArray skipped;
    for (const auto& each : made.files.skipped) {
        if (skipped.size() < maxToldFiles)
            skipped.push_back(JSONObject{{"path", repaired(each.path)}, {"reason", each.reason}});
    }
    const auto path = repaired(made.worktree.path.native());
    return MCPToolOutcome::ok(
        {{"path", path},
         {"branch", JSONValue::optional(made.worktree.branch)},
         {"baseRef", repaired(made.base.ref)},
         {"baseSource", wireWord(made.base.source)},
         {"copiedFiles", std::move(copied)},
         {"copiedFileCount", made.files.copied.size()},
         {"skippedFiles", std::move(skipped)},
         {"skippedFileCount", made.files.skipped.size()},
         {"detail",
          "The worktree stands. Nothing runs in it yet: start an agent in it with agent_launch and "
          "workingDirectory set to path. Have the work committed on its branch; what is not committed "
          "exists only there."}});
}

}  // namespace

const std::vector<MCPToolSchema>& WorktreeTools::toolSchemas() {
    static const std::vector<MCPToolSchema> table = worktreeSchemas();
    return table;
}

MCPToolOutcome WorktreeTools::call(const std::string& tool, const JSONObject& arguments,
                                   const MCPCallerIdentity& caller, const Parts& parts) {
    if (tool != "worktree_create") return MCPToolOutcome::unknownTool(tool);
    const auto workspaceID = MCPScopeRefusal::resolve(&caller, tool);
    if (!workspaceID) return workspaceID.error();
    if (const auto refusal = argumentRefusal(toolSchemas(), tool, arguments))
        return MCPToolOutcome::error(*refusal);
    const MCPToolArguments read(arguments);
    const auto name = read.text("name");
    if (!name) {
        return MCPToolOutcome::error(
            "name is required: a short name for the work, such as fix-login. Nothing was made.");
    }
    if (hasMoreCharactersThan(*name, maxNameCharacters)) {
        return MCPToolOutcome::error(
            fmt::format("name must be at most {} characters. Nothing was made.", maxNameCharacters));
    }
    const auto repository = chosenRepository(read.text("repositoryPath"), *workspaceID, parts);
    if (!repository) return repository.error();
    const auto made = WorktreeService(parts.git, {}, parts.events).create(*name, *repository);
    if (made) return answer(*made);
    return MCPToolOutcome::error(fmt::format("worktree_create failed: {}\n{}",
                                             repaired(made.error().message()), adviceFor(made.error())));
}

}  // namespace tarvo
