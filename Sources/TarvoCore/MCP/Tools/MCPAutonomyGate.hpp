#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Agents/AgentAutonomyMode.hpp"
#include "Agents/ToolPolicy.hpp"

namespace tarvo {

/// What becomes of a call before any unit sees it.
struct AutonomyGateDecision {
    struct NeedsApproval {
        std::string reason;
        bool operator==(const NeedsApproval&) const = default;
    };
    struct Blocked {
        std::string reason;
        bool operator==(const Blocked&) const = default;
    };
    /// Written into the agent's plan instead of being carried out.
    struct Collected {
        std::string reason;
        bool operator==(const Collected&) const = default;
    };
    struct Allow {
        bool operator==(const Allow&) const = default;
    };
    std::variant<NeedsApproval, Blocked, Collected, Allow> verdict;

    [[nodiscard]] bool permitsDispatch() const { return std::holds_alternative<Allow>(verdict); }

    bool operator==(const AutonomyGateDecision&) const = default;
};

/// What the gate weighs.
struct AutonomyGateQuestion {
    std::string_view tool;
    ToolSensitivity sensitivity = ToolSensitivity::write;
    /// Absent when the calling agent could not be identified.
    std::optional<AgentAutonomyMode> mode;
    ToolPolicy toolPolicy = ToolPolicy::ask;
    bool declaresUserApproval = false;
};

/// Weighs a tool against the agent's autonomy mode and the user's policy.
namespace MCPAutonomyGate {

/// Writes that ask the user by default.
inline constexpr std::array<std::string_view, 2> criticalWriteTools{"agent_create", "workspace_create"};

/// An unknown or absent annotation counts as a write: the gate fails towards caution.
ToolSensitivity sensitivity(std::optional<std::string_view> forAnnotatedSideEffect);
ToolPolicy defaultToolPolicy(std::string_view tool, ToolSensitivity sensitivity, bool declaresUserApproval);
AutonomyGateDecision decide(const AutonomyGateQuestion& question);

}  // namespace MCPAutonomyGate

}  // namespace tarvo
