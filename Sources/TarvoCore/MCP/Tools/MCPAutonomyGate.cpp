#include "MCP/Tools/MCPAutonomyGate.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tarvo {
namespace {

AutonomyGateDecision blocked(std::string reason) {
    return {AutonomyGateDecision::Blocked{std::move(reason)}};
}

AutonomyGateDecision needsApproval(std::string reason) {
    return {AutonomyGateDecision::NeedsApproval{std::move(reason)}};
}

}  // namespace

ToolSensitivity MCPAutonomyGate::sensitivity(std::optional<std::string_view> forAnnotatedSideEffect) {
    if (forAnnotatedSideEffect == "none" || forAnnotatedSideEffect == "read") return ToolSensitivity::read;
    if (forAnnotatedSideEffect == "destructive") return ToolSensitivity::destructive;
    return ToolSensitivity::write;
}

ToolPolicy MCPAutonomyGate::defaultToolPolicy(std::string_view tool, ToolSensitivity sensitivity,
                                              bool declaresUserApproval) {
    if (sensitivity == ToolSensitivity::read) return ToolPolicy::allow;
    if (sensitivity == ToolSensitivity::destructive || declaresUserApproval) return ToolPolicy::ask;
    const bool isCritical =
        std::find(criticalWriteTools.begin(), criticalWriteTools.end(), tool) != criticalWriteTools.end();
    return isCritical ? ToolPolicy::ask : ToolPolicy::allow;
}

AutonomyGateDecision MCPAutonomyGate::decide(const AutonomyGateQuestion& question) {
    const auto tool = question.tool;
    const auto kind = wireWord(question.sensitivity);
    if (question.toolPolicy == ToolPolicy::block) {
        return blocked(
            fmt::format("{} is blocked by your tool policy for this connector. Change it in Settings → "
                        "Connectors to allow "
                        "it.",
                        tool));
    }
    if (question.sensitivity == ToolSensitivity::read) return {AutonomyGateDecision::Allow{}};
    if (!question.mode) {
        return blocked(
            fmt::format("{} is a {} action and the calling agent could not be identified.", tool, kind));
    }
    switch (*question.mode) {
        case AgentAutonomyMode::plan:
            return blocked(
                fmt::format("{} performs a {} action and this agent is in Plan mode, which is read-only. "
                            "Change the agent's "
                            "autonomy mode in TARVO to let it act.",
                            tool, kind));
        case AgentAutonomyMode::planCollect:
            return {AutonomyGateDecision::Collected{
                fmt::format("{} was recorded into this agent's plan instead of being executed, because the "
                            "agent is in Plan (collect) mode.",
                            tool)}};
        case AgentAutonomyMode::auto_:
        case AgentAutonomyMode::approval:
            break;
    }
    if (alwaysRequiresApproval(question.sensitivity)) {
        return needsApproval(
            fmt::format("{} is a destructive action. Destructive actions always require explicit approval, "
                        "regardless of mode.",
                        tool));
    }
    if (question.declaresUserApproval) {
        return needsApproval(
            fmt::format("{} declares that it always requires the user's approval in TARVO before it runs, "
                        "regardless of mode.",
                        tool));
    }
    if (question.toolPolicy == ToolPolicy::allow) return {AutonomyGateDecision::Allow{}};
    return needsApproval(fmt::format(
        "{} performs a write action and your tool policy for this connector asks before it runs.", tool));
}

}  // namespace tarvo
