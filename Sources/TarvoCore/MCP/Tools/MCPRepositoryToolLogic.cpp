#include "MCP/Tools/MCPRepositoryToolLogic.hpp"

#include <algorithm>
#include <utility>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using namespace MCPRepositoryToolLogic;

std::vector<MCPToolSchema> repositorySchemas() {
    using Property = MCPToolInputSchema::Property;
    const Property workspaceID{"workspaceId", "string",
                               "The workspace's UUID. Omit for the workspace you are scoped to, which is the "
                               "only one you may read."};
    const Property repositoryPath{
        "repositoryPath", "string",
        "Only the repository with its main checkout at this path. Omit for all that were discovered."};
    const Property includeMissing{
        "includeMissing", "boolean",
        "Include worktrees git still records but whose checkout directory is gone (prunable). Default true, "
        "because a missing checkout is usually the thing worth knowing."};
    const MCPToolInputSchema input{{workspaceID, repositoryPath, includeMissing}, {}};
    return {
        MCPToolSchema::ofTool(
            "repo_list", MCPToolSideEffect::read,
            "The git repositories this agent's workspace is currently working in, each with its worktrees "
            "and the sessions sitting inside them. " +
                std::string(discoveryDetail),
            input),
        MCPToolSchema::ofTool(
            "worktree_list", MCPToolSideEffect::read,
            "Every git worktree of every repository this agent's workspace is working in — checkout path, "
            "branch (or detached HEAD), whether it is the main checkout, whether it is locked and why, and "
            "which sessions occupy it. Reported from git's own bookkeeping files, without running git. "
            "Branch, lock state and presence are therefore exact; ahead/behind counts and "
            "uncommitted-change status are NOT reported, because obtaining them means running git on the "
            "thread that serves every agent's tool calls. Run git yourself in a terminal session for "
            "those. " +
                std::string(discoveryDetail),
            input),
    };
}

/// Paths are bytes, an answer is text.
JSONValue pathText(const std::string& path) {
    return repaired(path);
}

JSONArray occupants(const std::vector<MCPRepositorySessionOrigin>& origins) {
    JSONArray list;
    for (const auto& origin : origins) {
        list.push_back(JSONObject{{"sessionId", origin.sessionID.text()},
                                  {"title", origin.title},
                                  {"agentId", JSONValue::optional(origin.agentID)},
                                  {"agentName", JSONValue::optional(origin.agentName)},
                                  {"workingDirectory", pathText(origin.workingDirectory)}});
    }
    return list;
}

JSONObject worktreeAnswer(const MCPWorktreeRecord& record,
                          const std::vector<MCPRepositorySessionOrigin>& sessions) {
    auto told = record;
    told.path = repaired(record.path);
    for (auto* text : {&told.name, &told.branch, &told.lockReason}) {
        if (*text) **text = repaired(**text);
    }
    auto answer = told.wireForm();
    answer.set("sessions", occupants(sessions));
    return answer;
}

JSONArray unresolvedAnswer(const std::vector<UnresolvedOrigin>& unresolved) {
    JSONArray list;
    for (const auto& each : unresolved) {
        list.push_back(JSONObject{{"sessionId", each.origin.sessionID.text()},
                                  {"title", each.origin.title},
                                  {"workingDirectory", pathText(each.origin.workingDirectory)},
                                  {"reason", wireWord(each.reason)}});
    }
    return list;
}

MCPToolOutcome respond(std::string_view tool, const ListRequest& request, const Discovery& discovery) {
    JSONArray repositories;
    std::size_t missing = 0;
    std::size_t listed = 0;
    for (const auto& repository : discovery.repositories) {
        JSONArray worktrees;
        for (const auto& record : repository.worktrees) {
            if (!record.isPresent) ++missing;
            if (!record.isPresent && !request.includeMissing) continue;
            const auto sessions = repository.occupantsByWorktree.find(record.path);
            worktrees.push_back(worktreeAnswer(record, sessions != repository.occupantsByWorktree.end()
                                                           ? sessions->second
                                                           : std::vector<MCPRepositorySessionOrigin>()));
        }
        listed += worktrees.size();
        JSONObject answer{{"repositoryPath", pathText(repository.repositoryPath)},
                          {"worktrees", std::move(worktrees)},
                          {"otherSessions", occupants(repository.otherOccupants)}};
        if (repository.unlistedWorktrees > 0)
            answer.set("unlistedWorktreeCount", repository.unlistedWorktrees);
        repositories.push_back(std::move(answer));
    }
    const auto count = tool == "worktree_list" ? listed : repositories.size();
    return MCPToolOutcome::ok({{"repositories", std::move(repositories)},
                               {"count", count},
                               {"workspaceId", request.workspaceID.text()},
                               {"resolved", wireWord(request.scopeResolution)},
                               {"unresolvedSessions", unresolvedAnswer(discovery.unresolved)},
                               {"missingCheckoutCount", missing},
                               {"discoveredFrom", "live session working directories"},
                               {"detail", discoveryDetail}});
}

}  // namespace

const std::vector<MCPToolSchema>& MCPRepositoryToolLogic::toolSchemas() {
    static const std::vector<MCPToolSchema> table = repositorySchemas();
    return table;
}

const MCPToolNames& MCPRepositoryToolLogic::toolNames() {
    static const MCPToolNames names = namesOf(toolSchemas());
    return names;
}

Result<ListRequest, MCPToolOutcome> MCPRepositoryToolLogic::decodeList(const JSONObject& arguments,
                                                                       const MCPCallerIdentity* caller,
                                                                       std::string_view tool) {
    const auto scope = MCPScopeRefusal::resolve(caller, tool);
    if (!scope) return failure(scope.error());
    const MCPToolArguments read(arguments);
    if (read.hasMalformedUUID("workspaceId")) return refuse("workspaceId must be a workspace UUID.");
    if (const auto asked = read.uuid("workspaceId"); asked && *asked != *scope)
        return failure(MCPScopeRefusal::outOfScope("repositories in workspace", *asked, *scope));
    auto path = read.string("repositoryPath");
    if (arguments.contains("repositoryPath") && !path)
        return refuse("repositoryPath must be a filesystem path string.");
    // What is not heard would be answered as if it had not been asked for.
    if (auto trouble = argumentRefusal(toolSchemas(), tool, arguments)) return refuse(*std::move(trouble));
    return ListRequest{*scope, caller->scopeResolution, std::move(path),
                       read.bool_("includeMissing").value_or(true)};
}

Discovery MCPRepositoryToolLogic::discover(const std::vector<MCPRepositorySessionOrigin>& origins,
                                           const MCPGitLayoutFileSystem& filesystem) {
    const auto once = filesystem.remembering();
    struct Seat {
        std::string worktreePath;
        const MCPRepositorySessionOrigin* origin;
    };
    Discovery discovery;
    std::map<std::string, std::vector<Seat>> seatsByRepository;
    std::map<std::string, Result<MCPGitRepositoryLocation, MCPGitDiscoveryFailure>> located;
    for (const auto& origin : origins) {
        auto known = located.find(origin.workingDirectory);
        if (known == located.end()) {
            known = located
                        .emplace(origin.workingDirectory,
                                 MCPGitLayoutProbe::locate(origin.workingDirectory, once))
                        .first;
        }
        const auto& location = known->second;
        if (!location) {
            discovery.unresolved.push_back({origin, location.error()});
        } else {
            seatsByRepository[location->repositoryPath].push_back({location->worktreePath, &origin});
        }
    }
    for (const auto& [path, seats] : seatsByRepository) {
        DiscoveredRepository repository{.repositoryPath = path,
                                        .worktrees = MCPGitLayoutProbe::worktrees(path, once)};
        if (const auto entries = once.entries(path + "/.git/worktrees").size();
            entries > MCPGitLayoutProbe::maxWorktrees)
            repository.unlistedWorktrees = entries - MCPGitLayoutProbe::maxWorktrees;
        // git may have recorded a checkout by a path with links in it.
        std::map<std::string, const MCPWorktreeRecord*> recordAt;
        for (const auto& record : repository.worktrees)
            recordAt.emplace(once.canonicalize(record.path), &record);
        for (const auto& seat : seats) {
            const auto record = recordAt.find(seat.worktreePath);
            auto& occupants = record != recordAt.end() ? repository.occupantsByWorktree[record->second->path]
                                                       : repository.otherOccupants;
            occupants.push_back(*seat.origin);
        }
        discovery.repositories.push_back(std::move(repository));
    }
    return discovery;
}

MCPToolOutcome MCPRepositoryToolLogic::call(std::string_view name, const JSONObject& arguments,
                                            const MCPCallerIdentity* caller, MCPRepositoryReading* reader,
                                            const MCPGitLayoutFileSystem& filesystem) {
    if (!toolNames().contains(name)) return MCPToolOutcome::unknownTool(name);
    const auto request = decodeList(arguments, caller, name);
    if (!request) return request.error();
    if (reader == nullptr) return MCPToolOutcome::unavailable(name);
    auto discovery = discover(reader->sessionOrigins(request->workspaceID), filesystem);
    if (request->repositoryPath) {
        const auto wanted = filesystem.canonicalize(*request->repositoryPath);
        auto& found = discovery.repositories;
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const auto& each) { return each.repositoryPath != wanted; }),
                    found.end());
        if (found.empty() && name == "worktree_list") {
            return MCPToolOutcome::error(
                "No repository at " + *request->repositoryPath +
                " was discovered in this workspace. This does NOT mean the repository has no worktrees — it "
                "means no session in this workspace is open inside it. " +
                std::string(discoveryDetail));
        }
    }
    return respond(name, *request, discovery);
}

}  // namespace tarvo
