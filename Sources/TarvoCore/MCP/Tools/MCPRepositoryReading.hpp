#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/UUID.hpp"

namespace tarvo {

/// A live session, as a place to look for a repository.
struct MCPRepositorySessionOrigin {
    UUID sessionID;
    std::string title;
    std::optional<UUID> agentID;
    std::optional<std::string> agentName;
    std::string workingDirectory;

    bool operator==(const MCPRepositorySessionOrigin&) const = default;
};

class MCPRepositoryReading {
  public:
    virtual ~MCPRepositoryReading() = default;
    /// Of the sessions that are open in a workspace now.
    virtual std::vector<MCPRepositorySessionOrigin> sessionOrigins(const UUID& workspaceID) = 0;
};

}  // namespace tarvo
