#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONValue.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The git worktree that a session was opened into.
struct MCPWorktreeBinding {
    std::string worktreePath;
    std::optional<std::string> repositoryPath;
    /// Absent for a detached head.
    std::optional<std::string> branch;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPWorktreeBinding&) const = default;
};

/// A session as it stands at the moment of a call.
struct MCPSessionSnapshot {
    UUID id;
    std::string title;
    /// One of `MCPSessionToolLogic::knownSessionTypes`.
    std::string sessionType;
    /// What the pane is to the host: "shell", "agent", "note", ...
    std::string kind;
    std::optional<UUID> workspaceID;
    std::string workingDirectory;
    /// The agent that the session runs as.
    std::optional<UUID> agentID;
    std::optional<std::string> agentName;
    bool isShellRunning = false;
    /// "running", "exited" or "open".
    std::string status;
    std::optional<std::int64_t> processID;
    std::optional<MCPWorktreeBinding> worktree;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPSessionSnapshot&) const = default;
};

class MCPSessionReading {
  public:
    virtual ~MCPSessionReading() = default;
    /// In the order of the workspace's layout.
    virtual std::vector<MCPSessionSnapshot> sessions(const UUID& workspaceID) = 0;
    /// Of any workspace.
    virtual std::optional<MCPSessionSnapshot> session(const UUID& id) = 0;
};

}  // namespace tarvo
