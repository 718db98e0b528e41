#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPSessionReading.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Tells an agent what runs in its workspace. Reads only.
namespace MCPSessionToolLogic {

inline constexpr std::array<std::string_view, 5> knownSessionTypes{"terminal", "bit", "music",
                                                                   "canvasPreview", "browser"};

/// What is asked for; an absent filter lets everything pass.
struct ListRequest {
    UUID workspaceID;
    MCPScopeResolution scopeResolution = MCPScopeResolution::unresolved;
    std::optional<UUID> agentID;
    std::optional<std::string> sessionType;
    bool runningOnly = false;
    /// Matched as `MCPTitleMatching::matches` does.
    std::optional<std::string> title;

    bool operator==(const ListRequest&) const = default;
};

const std::vector<MCPToolSchema>& toolSchemas();
const MCPToolNames& toolNames();

/// The caller and the reader may be null pointers: an unknown agent, a host that has no sessions to tell of.
MCPToolOutcome call(std::string_view name, const JSONObject& arguments, const MCPCallerIdentity* caller,
                    MCPSessionReading* reader);

Result<ListRequest, MCPToolOutcome> decodeList(const JSONObject& arguments, const MCPCallerIdentity* caller);

}  // namespace MCPSessionToolLogic

}  // namespace tarvo
