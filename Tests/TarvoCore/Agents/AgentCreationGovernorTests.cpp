#include "Agents/AgentCreationGovernor.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

using Resource = CreatableResource;

CreationRequest request(std::string agentID, Resource resource, std::int64_t atMS,
                        std::optional<std::string> newAgentID = std::nullopt) {
    return {.requester = {std::move(agentID), std::nullopt},
            .resource = resource,
            .timestampMS = {atMS},
            .newAgentID = std::move(newAgentID)};
}

std::string code(const CreationDecision& decision) {
    return decision.denial() ? std::string(decision.denial()->code()) : "allowed";
}

TEST(AgentCreationGovernorTests, RateSlidesAndTheCapStays) {
    AgentCreationGovernor governor;
    EXPECT_TRUE(governor.admit(request("a", Resource::agent, 1'000)).isAllowed());
    EXPECT_TRUE(governor.admit(request("a", Resource::agent, 2'000)).isAllowed());
    const auto denied = governor.admit(request("a", Resource::agent, 3'000));
    EXPECT_EQ(code(denied), "creation.rate-limited");
    EXPECT_EQ(denied.denial()->resetsAtMS(), Milliseconds{301'000});
    EXPECT_EQ(governor.creationCount("a", Resource::agent), 2);
    EXPECT_EQ(governor.remainingInInterval("a", Resource::agent, {3'000}), 0);
    EXPECT_EQ(governor.remainingInInterval("b", Resource::agent, {3'000}), 2);

    // The first stamp is one interval old to the millisecond and has left the window.
    EXPECT_EQ(code(governor.decide(request("a", Resource::agent, 300'999))), "creation.rate-limited");
    EXPECT_TRUE(governor.admit(request("a", Resource::agent, 301'000)).isAllowed());
    EXPECT_TRUE(governor.admit(request("a", Resource::agent, 700'000)).isAllowed());
    EXPECT_EQ(governor.remainingCap("a", Resource::agent), 1);
    EXPECT_TRUE(governor.admit(request("a", Resource::agent, 700'001)).isAllowed());
    // In a burst and at the cap: the cap is told.
    EXPECT_EQ(code(governor.admit(request("a", Resource::agent, 700'002))), "creation.cap-exhausted");
    EXPECT_EQ(code(governor.admit(request("a", Resource::agent, 9'000'000))), "creation.cap-exhausted");
    EXPECT_EQ(governor.remainingCap("a", Resource::agent), 0);
}

TEST(AgentCreationGovernorTests, AClockSetBackHandsOutNoFreshBudget) {
    AgentCreationGovernor governor(CreationLimitTable{{{Resource::canvas, {1, 1'000, 9}}}});
    EXPECT_TRUE(governor.admit(request("a", Resource::canvas, 50'000)).isAllowed());
    EXPECT_EQ(code(governor.decide(request("a", Resource::canvas, 10'000))), "creation.rate-limited");
}

TEST(AgentCreationGovernorTests, AnAgentMadeByAnAgentMakesNone) {
    AgentCreationGovernor governor;
    EXPECT_TRUE(governor.admit(request("maker", Resource::agent, 0, "made")).isAllowed());
    const auto denied = governor.decide(request("made", Resource::agent, 1));
    ASSERT_FALSE(denied.isAllowed());
    EXPECT_EQ(denied, CreationDecision::deny({CreationDenial::AgentCreationDepthExceeded{"made", "maker"}}));
    EXPECT_EQ(denied.denial()->resetsAtMS(), std::nullopt);

    auto claiming = request("stranger", Resource::agent, 1);
    claiming.requester.createdByAgentID = "someone";
    EXPECT_EQ(code(governor.decide(claiming)), "creation.depth-exceeded");
    governor.recordAgentCreated("learned", "maker");
    EXPECT_EQ(code(governor.decide(request("learned", Resource::agent, 1))), "creation.depth-exceeded");
    EXPECT_EQ(governor.lineage.recordedAgentIDs(), (std::vector<std::string>{"learned", "made"}));

    for (const auto resource : {Resource::session, Resource::browserWindow, Resource::canvas}) {
        EXPECT_TRUE(governor.admit(request("made", resource, 1)).isAllowed());
    }
    EXPECT_TRUE(governor.admit(request("maker", Resource::agent, 1)).isAllowed());
    EXPECT_EQ(governor.lineage.recordedAgentIDs().size(), 2U);
}

TEST(AgentCreationGovernorTests, DecidingAndDenialsCostNothing) {
    AgentCreationGovernor governor(CreationLimitTable{{{Resource::session, {1, 60'000, 1}}}});
    const auto before = governor;
    EXPECT_EQ(governor.decide(request("a", Resource::session, 0)),
              governor.decide(request("a", Resource::session, 0)));
    EXPECT_EQ(governor, before);
    governor.admit(request("a", Resource::session, 0));
    const auto spent = governor;
    EXPECT_FALSE(governor.admit(request("a", Resource::session, 0)).isAllowed());
    EXPECT_EQ(governor, spent);
    EXPECT_EQ(governor.remainingCap("a", Resource::canvas), CreationLimitTable::fallback.totalCap);
}

TEST(AgentCreationGovernorTests, LimitsAreClampedWhenMadeButNotWhenRead) {
    EXPECT_EQ(CreationLimit(0, -5, 0), CreationLimit(1, 1, 1));
    auto governor = decodeJSON<AgentCreationGovernor>(
        R"({"limits":{"limits":["canvas",{"maxPerInterval":0,"intervalMS":1000,"totalCap":2}]},)"
        R"("lineage":{"creatorByAgent":{}},"recentCreations":{},"totalCreations":{}})");
    ASSERT_TRUE(governor) << governor.error().message();
    EXPECT_TRUE(governor->admit(request("a", Resource::canvas, 0)).isAllowed());
    EXPECT_TRUE(governor->admit(request("a", Resource::canvas, 0)).isAllowed());
    EXPECT_EQ(code(governor->admit(request("a", Resource::canvas, 0))), "creation.cap-exhausted");
}

TEST(AgentCreationGovernorTests, StampsOfAKeyAreBoundedAndTheStoredFormKeepsAll) {
    AgentCreationGovernor governor(CreationLimitTable{{{Resource::canvas, {2, 1'000, 1'000}}}});
    for (std::int64_t at = 0; at < 100'000; at += 600) governor.admit(request("a", Resource::canvas, at));
    governor.admit(request("a", Resource::agent, 5, "n"));
    const auto stored = encodeJSON(governor);
    EXPECT_EQ(stored,
              R"({"limits":{"limits":["canvas",{"intervalMS":1000,"maxPerInterval":2,"totalCap":1000}]},)"
              R"("lineage":{"creatorByAgent":{"n":"a"}},)"
              R"("recentCreations":{"a\u0001agent":[5],"a\u0001canvas":[99000,99600]},)"
              R"("totalCreations":{"a\u0001agent":1,"a\u0001canvas":167}})");
    EXPECT_EQ(decodeJSON<AgentCreationGovernor>(stored), governor);
    EXPECT_FALSE(decodeJSON<AgentCreationGovernor>(
        R"({"limits":{"limits":[]},"lineage":{"creatorByAgent":{}},"recentCreations":{}})"));
}

TEST(AgentCreationGovernorDeathTest, ATimeBeyond64BitsEndsTheProgram) {
    const AgentCreationGovernor governor(
        CreationLimitTable{{{Resource::canvas, {1, std::numeric_limits<std::int64_t>::max(), 9}}}});
    auto spent = governor;
    spent.admit(request("a", Resource::canvas, 10));
    EXPECT_DEATH((void)spent.decide(request("a", Resource::canvas, 11)), "");
}

TEST(CreationDecisionTests, DenialsSpeakInTheirWords) {
    const auto rate = [](std::int64_t limit, std::int64_t intervalMS) {
        return CreationDenial{CreationDenial::RateLimited{Resource::session, "A", limit, intervalMS,
                                                          Milliseconds{1'795'556'524'123}}}
            .message();
    };
    EXPECT_EQ(
        rate(5, 60'000),
        "Creation rate limit reached: agent A may create at most 5 terminal sessions per 1 minute. This "
        "limit resets at 2026-11-24T21:42:04Z.");
    const std::pair<std::int64_t, std::string_view> intervals[] = {
        {300'000, "per 5 minutes."}, {3'600'000, "per 1 hour."},  {7'200'000, "per 2 hours."},
        {1'000, "per 1 second."},    {90'000, "per 90 seconds."}, {1'500, "per 1500 ms."}};
    for (const auto& [millis, told] : intervals) {
        EXPECT_NE(rate(1, millis).find("at most 1 terminal session " + std::string(told)), std::string::npos)
            << rate(1, millis);
    }
    EXPECT_EQ((CreationDenial{CreationDenial::CapExhausted{Resource::browserWindow, "A", 1}}.message()),
              "Creation cap reached: agent A has created its maximum of 1 browser window and may not create "
              "more. This cap does not reset — a person must remove some, or raise the limit in TARVO.");
    EXPECT_EQ(
        (CreationDenial{CreationDenial::CapExhausted{Resource::canvas, "A", 30}}.message().substr(0, 74)),
        "Creation cap reached: agent A has created its maximum of 30 canvass and ma");
    EXPECT_EQ(
        (CreationDenial{CreationDenial::AgentCreationDepthExceeded{"A", "B"}}.message()),
        "Agent A was itself created by agent B, and an agent created by an agent may not create further "
        "agents. Ask a person, or ask B, to create it.");
}

}  // namespace
}  // namespace tarvo
