#include "MCP/Tools/MCPAutonomyGate.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using Mode = AgentAutonomyMode;
using Policy = ToolPolicy;
using Sensitivity = ToolSensitivity;

std::string told(const AutonomyGateDecision& decision) {
    struct Teller {
        std::string operator()(const AutonomyGateDecision::NeedsApproval& d) { return "ask: " + d.reason; }
        std::string operator()(const AutonomyGateDecision::Blocked& d) { return "block: " + d.reason; }
        std::string operator()(const AutonomyGateDecision::Collected& d) { return "collect: " + d.reason; }
        std::string operator()(const AutonomyGateDecision::Allow&) { return "allow"; }
    };
    return std::visit(Teller{}, decision.verdict);
}

TEST(MCPAutonomyGateTests, TheFirstRuleThatFitsWins) {
    const struct {
        Sensitivity sensitivity;
        std::optional<Mode> mode;
        Policy policy;
        bool declaresApproval;
        const char* decision;
    } cases[] = {
        {Sensitivity::read, std::nullopt, Policy::block, false,
         "block: t is blocked by your tool policy for this connector. Change it in Settings → Connectors to "
         "allow it."},
        {Sensitivity::read, std::nullopt, Policy::ask, true, "allow"},
        {Sensitivity::read, Mode::plan, Policy::allow, false, "allow"},
        {Sensitivity::write, std::nullopt, Policy::allow, false,
         "block: t is a write action and the calling agent could not be identified."},
        {Sensitivity::destructive, Mode::plan, Policy::allow, true,
         "block: t performs a destructive action and this agent is in Plan mode, which is read-only. Change "
         "the "
         "agent's autonomy mode in TARVO to let it act."},
        {Sensitivity::destructive, Mode::planCollect, Policy::ask, true,
         "collect: t was recorded into this agent's plan instead of being executed, because the agent is in "
         "Plan (collect) mode."},
        {Sensitivity::destructive, Mode::auto_, Policy::allow, true,
         "ask: t is a destructive action. Destructive actions always require explicit approval, regardless "
         "of "
         "mode."},
        {Sensitivity::write, Mode::auto_, Policy::allow, true,
         "ask: t declares that it always requires the user's approval in TARVO before it runs, regardless of "
         "mode."},
        {Sensitivity::write, Mode::auto_, Policy::allow, false, "allow"},
        {Sensitivity::write, Mode::auto_, Policy::ask, false,
         "ask: t performs a write action and your tool policy for this connector asks before it runs."},
    };
    for (const auto& each : cases) {
        AutonomyGateQuestion question{"t", each.sensitivity, each.mode, each.policy, each.declaresApproval};
        const auto decision = MCPAutonomyGate::decide(question);
        EXPECT_EQ(told(decision), each.decision);
        EXPECT_EQ(decision.permitsDispatch(), std::string(each.decision) == "allow");
        if (each.mode == Mode::auto_) {
            question.mode = Mode::approval;
            EXPECT_EQ(MCPAutonomyGate::decide(question), decision);
        }
    }
}

TEST(MCPAutonomyGateTests, WhatIsNotKnownToBeHarmlessIsAWrite) {
    EXPECT_EQ(MCPAutonomyGate::sensitivity("none"), Sensitivity::read);
    EXPECT_EQ(MCPAutonomyGate::sensitivity("read"), Sensitivity::read);
    EXPECT_EQ(MCPAutonomyGate::sensitivity("destructive"), Sensitivity::destructive);
    for (const std::optional<std::string_view> annotation :
         {std::optional<std::string_view>("write"), std::optional<std::string_view>("network"),
          std::optional<std::string_view>("Read"), std::optional<std::string_view>()}) {
        EXPECT_EQ(MCPAutonomyGate::sensitivity(annotation), Sensitivity::write);
    }
}

TEST(MCPAutonomyGateTests, DefaultPolicyAsksWhereHarmIsLasting) {
    using MCPAutonomyGate::defaultToolPolicy;
    EXPECT_EQ(defaultToolPolicy("agent_create", Sensitivity::read, true), Policy::allow);
    EXPECT_EQ(defaultToolPolicy("x", Sensitivity::destructive, false), Policy::ask);
    EXPECT_EQ(defaultToolPolicy("x", Sensitivity::write, true), Policy::ask);
    EXPECT_EQ(defaultToolPolicy("x", Sensitivity::write, false), Policy::allow);
    EXPECT_EQ(defaultToolPolicy("agent_create", Sensitivity::write, false), Policy::ask);
    EXPECT_EQ(defaultToolPolicy("workspace_create", Sensitivity::write, false), Policy::ask);
}

}  // namespace
}  // namespace tarvo
