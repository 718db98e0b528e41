#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPGitLayoutProbe.hpp"
#include "MCP/Tools/MCPRepositoryReading.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Tells an agent which repositories and worktrees the sessions of its workspace are in. It runs on the
/// thread that serves every agent's calls, so it reads git's bookkeeping files and never runs git.
namespace MCPRepositoryToolLogic {

inline constexpr std::string_view discoveryDetail =
    "TARVO keeps no repository registry: repositories are discovered ONLY from the working directories of "
    "sessions currently open in this workspace. A repository with no session open in it does not appear "
    "here, and that is a real limit, not an empty result — this is not a list of the repositories on this "
    "machine.";

struct ListRequest {
    UUID workspaceID{};
    MCPScopeResolution scopeResolution = MCPScopeResolution::unresolved;
    std::optional<std::string> repositoryPath{};
    bool includeMissing = true;
};

struct DiscoveredRepository {
    std::string repositoryPath{};
    std::vector<MCPWorktreeRecord> worktrees{};
    /// By the path of the worktree, in the order of the workspace.
    std::map<std::string, std::vector<MCPRepositorySessionOrigin>> occupantsByWorktree{};
    /// In a checkout that the repository has no record of.
    std::vector<MCPRepositorySessionOrigin> otherOccupants{};
    /// Entries beyond the most that are told.
    std::size_t unlistedWorktrees = 0;
};

struct UnresolvedOrigin {
    MCPRepositorySessionOrigin origin{};
    MCPGitDiscoveryFailure reason = MCPGitDiscoveryFailure::notAGitWorkingTree;
};

struct Discovery {
    /// In the order of their paths.
    std::vector<DiscoveredRepository> repositories{};
    std::vector<UnresolvedOrigin> unresolved{};
};

const std::vector<MCPToolSchema>& toolSchemas();
const MCPToolNames& toolNames();

/// The caller and the reader may be null pointers.
MCPToolOutcome call(std::string_view name, const JSONObject& arguments, const MCPCallerIdentity* caller,
                    MCPRepositoryReading* reader, const MCPGitLayoutFileSystem& filesystem);

Result<ListRequest, MCPToolOutcome> decodeList(const JSONObject& arguments, const MCPCallerIdentity* caller,
                                               std::string_view tool);
/// Each file is read once, however many sessions lead to it.
Discovery discover(const std::vector<MCPRepositorySessionOrigin>& origins,
                   const MCPGitLayoutFileSystem& filesystem);

}  // namespace MCPRepositoryToolLogic
}  // namespace tarvo
