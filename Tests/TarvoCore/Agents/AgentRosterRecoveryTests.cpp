#include <gtest/gtest.h>

#include <limits>

#include "Agents/AgentRosterCodec.hpp"
#include "Agents/AgentRosterGarbageCollector.hpp"

namespace tarvo {
namespace {

using Source = AgentRosterLoadSource;

UUID idOf(char digit) {
    return *UUID::parse("0000000" + std::string(1, digit) + "-0000-4000-8000-000000000000");
}

AgentRosterRecord agent(char digit, std::optional<std::string> slug, std::string name = "Ada") {
    AgentRosterRecord record;
    record.id = idOf(digit);
    record.name = std::move(name);
    record.homeSlug = std::move(slug);
    return record;
}

TEST(AgentRosterCodecTests, EachDamageHasItsOwnAnswerAndLosesNoByte) {
    const std::string good = R"({"id":"00000001-0000-4000-8000-000000000000","name":"Ada"})";
    const struct {
        std::string text;
        Source source;
        std::int64_t version;
        std::size_t agents;
        bool isPreserved;
    } cases[] = {{"", Source::corrupt, 1, 0, true},
                 {"nonsense", Source::corrupt, 1, 0, true},
                 {R"({"agents":[]})", Source::corrupt, 1, 0, true},
                 {R"({"version":1})", Source::corrupt, 1, 0, true},
                 {R"({"version":1,"agents":[{"name":"Ada"}]})", Source::corrupt, 1, 0, true},
                 {R"({"version":"3","agents":[]})", Source::corrupt, 1, 0, true},
                 {R"({"version":1.5,"agents":[]})", Source::corrupt, 1, 0, true},
                 {R"({"version":1,"agents":[)" + good + "]}", Source::decoded, 1, 1, false},
                 {R"({"version":0,"agents":[)" + good + "]}", Source::decoded, 1, 1, false},
                 {R"({"version":-4,"agents":[]})", Source::decoded, 1, 0, false},
                 {R"({"version":3,"teams":{},"agents":[)" + good + "]}", Source::decoded, 3, 1, true},
                 {R"({"version":3,"agents":{}})", Source::unsupportedFuture, 3, 0, true},
                 {R"({"version":9223372036854775807})", Source::unsupportedFuture,
                  std::numeric_limits<std::int64_t>::max(), 0, true}};
    for (const auto& each : cases) {
        const auto recovered = AgentRosterCodec::recover(each.text);
        const auto& report = recovered.report;
        EXPECT_EQ(report.loadSource, each.source) << each.text;
        EXPECT_EQ(recovered.state.version, each.version) << each.text;
        EXPECT_EQ(recovered.state.agents.size(), each.agents) << each.text;
        EXPECT_EQ(recovered.preservedSourceData, each.isPreserved ? std::optional(each.text) : std::nullopt);
        EXPECT_EQ(report.unsupportedFutureVersion,
                  each.version > 1 ? std::optional(each.version) : std::nullopt);
    }
    EXPECT_EQ(AgentRosterCodec::recover(R"({"version":0,"agents":[]})").report.migratedFromVersion, 0);
    const auto missing = AgentRosterCodec::recover(std::nullopt);
    EXPECT_EQ(missing.report.loadSource, Source::missing);
    EXPECT_EQ(missing.state, AgentRosterState::empty());
    EXPECT_EQ(missing.preservedSourceData, std::nullopt);
}

TEST(AgentRosterCodecTests, ATornFileIsKeptWhereverItIsTorn) {
    auto ada = agent('1', "Ada");
    ada.avatar.picture = AgentAvatarRecord::Emoji{"🦊"};
    ada.contextTags = {"ui"};
    const AgentRosterState state{.agents = {ada, agent('2', std::nullopt, "Bob")}};
    const auto bytes = AgentRosterCodec::encode(state).value();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto torn = bytes.substr(0, length);
        const auto recovered = AgentRosterCodec::recover(torn);
        ASSERT_EQ(recovered.report.loadSource, Source::corrupt) << length;
        ASSERT_EQ(recovered.preservedSourceData, torn);
        ASSERT_TRUE(recovered.state.agents.empty());
    }
    for (const auto* end : {"", "\n"}) {
        const auto whole = AgentRosterCodec::recover(bytes + end);
        EXPECT_EQ(whole.state, state);
        EXPECT_EQ(whole.report.unpinnedAgentIDs, std::vector{idOf('2')});
        EXPECT_EQ(whole.preservedSourceData, std::nullopt);
    }
    auto timeless = state;
    timeless.agents[0].createdAt = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(AgentRosterCodec::encode(timeless));
}

TEST(AgentRosterRecoveryTests, EveryDoubtIsToldAndNothingIsRepaired) {
    const std::vector<AgentRosterRecord> agents = {
        agent('4', "zoe"),  agent('2', "Bob"), agent('4', "Zoe"), agent('3', std::nullopt, "b ob"),
        agent('1', "../x"), agent('9', "bob"), agent('2', "a b"), agent('4', "x")};
    const auto recovered = AgentRosterRecovery::recover({.agents = agents});
    const auto& report = recovered.report;
    EXPECT_EQ(recovered.state.agents, agents);
    EXPECT_EQ(report.duplicateAgentIDs, (std::vector{idOf('2'), idOf('4')}));
    EXPECT_EQ(report.unpinnedAgentIDs, std::vector{idOf('3')});
    EXPECT_EQ(report.invalidHomeSlugs, (std::vector<std::string>{"../x", "a b"}));
    EXPECT_EQ(report.collidingHomeSlugs,
              (std::vector<std::vector<std::string>>{{"Bob", "bob"}, {"Zoe", "zoe"}}));
    // An unpinned agent's home is its name's, and meets others there.
    const auto meeting = AgentRosterRecovery::recover({.agents = {agent('1', "B_ob"), agents[3]}});
    EXPECT_EQ(meeting.report.collidingHomeSlugs, (std::vector<std::vector<std::string>>{{"B_ob", "b_ob"}}));
}

TEST(AgentRosterGarbageCollectorTests, OnlyWhatIsCertainIsDeleted) {
    const auto ada = agent('1', "Ada");
    const auto bob = agent('2', "Bob");
    const AgentRosterState state{.agents = {ada, bob, agent('3', "eve")}};
    const auto plan = AgentRosterGarbageCollector::deletionPlan(state, {idOf('3'), idOf('1'), idOf('7')});
    EXPECT_TRUE(plan.isSafeToApply());
    EXPECT_EQ(plan.remainingState, AgentRosterState{.agents = {bob}});
    EXPECT_EQ(plan.removedAgentIDs, (std::vector{idOf('1'), idOf('3')}));
    EXPECT_EQ(plan.unknownAgentIDs, std::vector{idOf('7')});
    EXPECT_EQ(plan.homeSlugsToRemove, (std::vector<std::string>{"ada", "eve"}));
    EXPECT_TRUE(plan.sharedHomeSlugsRetained.empty());

    const std::vector<std::string> seen = {"ADA", "Old", "old", "a b", "..", "Old", "eve", ".cache"};
    EXPECT_EQ(AgentRosterGarbageCollector::orphanedHomeSlugs(seen, state),
              (std::vector<std::string>{"Old", "old"}));

    const AgentRosterState doubtful[] = {{.version = 2, .agents = {ada, bob}},
                                         {.agents = {ada, bob, ada}},
                                         {.agents = {ada, bob, agent('3', std::nullopt, "Eve")}},
                                         {.agents = {ada, bob, agent('3', "../Ada")}},
                                         {.agents = {ada, bob, agent('3', "BOB")}}};
    for (const auto& each : doubtful) {
        const auto blocked = AgentRosterGarbageCollector::deletionPlan(each, {idOf('1')});
        EXPECT_FALSE(blocked.isSafeToApply());
        EXPECT_EQ(blocked.remainingState, each);
        EXPECT_TRUE(blocked.removedAgentIDs.empty() && blocked.homeSlugsToRemove.empty());
        ASSERT_TRUE(blocked.blockingRecoveryReport);
        EXPECT_EQ(blocked.unsafeHomeSlugsRetained, blocked.blockingRecoveryReport->invalidHomeSlugs);
        EXPECT_TRUE(AgentRosterGarbageCollector::orphanedHomeSlugs(seen, each).empty());
    }
}

}  // namespace
}  // namespace tarvo
