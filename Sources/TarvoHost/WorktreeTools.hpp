#pragma once

#include <string>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPGitLayoutFileSystem.hpp"
#include "MCP/Tools/MCPRepositoryReading.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Worktrees/GitRunner.hpp"
#include "Worktrees/WorktreeEvents.hpp"

namespace tarvo {

/// The tool with which an agent gets a worktree for another to work in: only in a repository that a session
/// of its workspace is open in.
namespace WorktreeTools {

const std::vector<MCPToolSchema>& toolSchemas();

struct Parts {
    MCPRepositoryReading& repositories;
    GitRunner& git;
    /// May be a null pointer.
    WorktreeEventSink* events = nullptr;
};

/// Takes as long as git does.
[[nodiscard]] MCPToolOutcome call(const std::string& tool, const JSONObject& arguments,
                                  const MCPCallerIdentity& caller, const Parts& parts);

}  // namespace WorktreeTools
}  // namespace tarvo
