#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPPlanRun.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

struct MCPBeginPlanRequest {
    UUID workspaceID;
    std::string intent;
    std::vector<std::string> steps;

    bool operator==(const MCPBeginPlanRequest&) const = default;
};

/// Announces, closes and reads the plan of an agent; the host keeps the open run of each.
namespace MCPPlanToolLogic {

inline constexpr std::size_t maxIntentCharacters = 200;
inline constexpr std::size_t maxDeclaredSteps = 20;
inline constexpr std::size_t maxStepCharacters = 120;

const std::vector<MCPToolSchema>& toolSchemas();
const MCPToolNames& toolNames();

/// The caller is a null pointer when the agent is unknown.
Result<MCPBeginPlanRequest, MCPToolOutcome> decodeBegin(const JSONObject& arguments,
                                                        const MCPCallerIdentity* caller);

/// No run means that one was already open.
MCPToolOutcome respondToBegin(const std::optional<MCPPlanRun>& run);
/// No run means that none was open, here and below.
MCPToolOutcome respondToEnd(const std::optional<MCPPlanRun>& run);
MCPToolOutcome respondToStatus(const std::optional<MCPPlanRun>& run);

/// Stands in for a write under a plan that the user cancelled or rolled back.
MCPToolOutcome cancelledRefusal(std::string_view tool);

}  // namespace MCPPlanToolLogic

}  // namespace tarvo
