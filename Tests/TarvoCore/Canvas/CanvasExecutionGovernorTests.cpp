#include "Canvas/CanvasExecutionGovernor.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Op = CanvasOperation;
using R = CanvasOperationRejection;
using Notification = CanvasExecutionNotification;

const CanvasExecutionScope here{"c", {}};

CanvasOperationEnvelope move(std::string id, std::int64_t atMS = 0, const CanvasActor& actor = agent) {
    auto made = envelope(Op::MoveElements{{std::move(id)}, 1, 1}, 7, actor);
    made.timestampMS = {atMS};
    return made;
}

TEST(CanvasExecutionGovernorTests, SizesAreHeldToTheirLimitsInOrder) {
    CanvasExecutionGovernor governor;
    CanvasOperationShape shape{.elementCount = 501,
                               .encodedBytes = 1'048'577,
                               .longestText = CanvasOperationShape::Measured{"t", 65'537},
                               .largestAttachment = CanvasOperationShape::Measured{"i", 8'388'609}};
    const auto admit = [&] { return governor.admit(move("a", 0, owner), shape, here); };
    EXPECT_EQ(admit(), R{(R::TooManyElements{500, 501})});
    shape.elementCount = 500;
    EXPECT_EQ(admit(), R{(R::TextTooLong{"t", 65'536, 65'537})});
    shape.longestText->bytes = 65'536;
    EXPECT_EQ(admit(), R{(R::AttachmentTooLarge{"i", 8'388'608, 8'388'609})});
    shape.largestAttachment->bytes = 8'388'608;
    EXPECT_EQ(admit(), R{(R::PayloadTooLarge{1'048'576, 1'048'577})});
    shape.encodedBytes = 1'048'576;
    EXPECT_EQ(admit(), std::nullopt);
}

TEST(CanvasExecutionGovernorTests, AgentsSpendTokensThatComeBack) {
    CanvasExecutionGovernor governor;
    const auto admit = [&](std::int64_t atMS, const CanvasActor& actor = agent) {
        return governor.admit(move("a", atMS, actor), {}, here);
    };
    for (int i = 0; i < 60; ++i) EXPECT_EQ(admit(1'000), std::nullopt);
    EXPECT_EQ(admit(1'000), R{(R::RateLimited{"a", 250})});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(admit(1'000, owner), std::nullopt) << "people are not limited";
    EXPECT_EQ(admit(500), R{(R::RateLimited{"a", 250})}) << "time does not run backwards";
    EXPECT_EQ(admit(600), R{(R::RateLimited{"a", 150})});
    EXPECT_EQ(admit(750), std::nullopt);
    EXPECT_EQ(admit(750), R{(R::RateLimited{"a", 250})});
    EXPECT_EQ(governor.sessionOperations, (std::map<std::string, std::int64_t>{{"a", 61}}));
    for (int i = 0; i < 60; ++i) EXPECT_EQ(admit(1'000'000), std::nullopt) << "never fuller than full";
    EXPECT_EQ(admit(1'000'000), R{(R::RateLimited{"a", 250})});
    governor.limits.rateLimitTokensPerSecond = 0;
    EXPECT_EQ(admit(1'000'000), R{(R::RateLimited{"a", std::numeric_limits<std::int64_t>::max()})});
}

TEST(CanvasExecutionGovernorTests, ASessionHasABudget) {
    CanvasExecutionGovernor governor;
    governor.limits.sessionOperationBudget = 2;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(governor.admit(move("a"), {}, here), std::nullopt);
    EXPECT_EQ(governor.admit(move("a"), {}, here), R{(R::SessionBudgetExhausted{"a", 2})});
    EXPECT_EQ(governor.admit(move("a", 0, owner), {}, here), std::nullopt);
}

TEST(CanvasExecutionGovernorTests, ConflictsInARowPauseAnAgentOnThatCanvas) {
    CanvasExecutionGovernor governor;
    const auto conflict = [&](const std::string& id, const CanvasActor& actor = agent) {
        governor.record(CanvasOutcomeKind::conflict, move(id, 5, actor), here);
    };
    for (int i = 0; i < 7; ++i) conflict("e" + std::to_string(i));
    governor.record(CanvasOutcomeKind::rejected, move("x"), here);
    governor.record(CanvasOutcomeKind::conflict, move("x"), {"other", {}});
    governor.record(CanvasOutcomeKind::applied, move("x"), here);
    for (int i = 0; i < 7; ++i) conflict("f" + std::to_string(i));
    EXPECT_TRUE(governor.pausedActors.empty()) << "what was applied in between counts";
    conflict("g");
    EXPECT_EQ(governor.admit(move("a"), {}, here), R{(R::ActorPaused{"a", CanvasPauseReason::conflictLoop})});
    for (int i = 0; i < 9; ++i) conflict("h" + std::to_string(i), owner);
    EXPECT_EQ(governor.pausedActors.size(), 1U) << "people are not paused";

    ASSERT_EQ(governor.notifications.size(), 1U);
    const auto& note = governor.notifications[0];
    EXPECT_EQ(note.kind, Notification::Kind::agentPausedByConflictLoop);
    EXPECT_EQ(note.message, "Paused after 8 consecutive conflicts on one canvas.");
    EXPECT_EQ(note.canvasID, "c");
    EXPECT_EQ(note.timestampMS, Milliseconds{5});
    EXPECT_EQ(note.id.size(), 16U);

    governor.pause("a", CanvasPauseReason::manual, {6});
    EXPECT_EQ(governor.pausedActors.at("a"), CanvasPauseReason::conflictLoop);
    governor.resume("a", {6});
    EXPECT_EQ(governor.notifications.back().message, "Resumed.");
    EXPECT_EQ(governor.admit(move("a"), {}, here), std::nullopt);
    conflict("i");
    EXPECT_TRUE(governor.pausedActors.empty()) << "counting starts over";
}

TEST(CanvasExecutionGovernorTests, RetriesOfOneOperationAreCountedWhoeverMakesThem) {
    CanvasExecutionGovernor governor;
    auto what = envelope(Op::DeleteElements{{"x", "y"}}, 7, owner);
    const auto conflict = [&] { governor.record(CanvasOutcomeKind::conflict, what, here); };
    for (int i = 0; i < 3; ++i) conflict();
    EXPECT_EQ(governor.admit(what, {}, here), std::nullopt);
    conflict();
    what.operation = {Op::DeleteElements{{"y", "x"}}};
    what.expectedRevision = 99;
    EXPECT_EQ(governor.admit(what, {}, here), R{(R::TooManyRetries{"o", 3})});
    EXPECT_EQ(governor.admit(what, {}, {"other", {}}), std::nullopt);
    EXPECT_EQ(governor.admit(envelope(Op::RestoreElements{{"x", "y"}}, 7, owner), {}, here), std::nullopt);
    governor.record(CanvasOutcomeKind::applied, what, here);
    EXPECT_EQ(governor.admit(what, {}, here), std::nullopt);
}

TEST(CanvasExecutionGovernorTests, APersonLetsAnAgentRetryAgain) {
    CanvasExecutionGovernor governor;
    const CanvasActor other{"b", CanvasActorKind::agent, "Bob"};
    const auto conflicts = [&](const CanvasActor& by) {
        for (int i = 0; i < 4; ++i) governor.record(CanvasOutcomeKind::conflict, move("e", 0, by), here);
    };
    conflicts(agent);
    conflicts(other);
    EXPECT_FALSE(governor.resume("nobody", {1}));
    EXPECT_TRUE(governor.resume("a", {1})) << "there is something to forget, though nobody was paused";
    EXPECT_EQ(governor.admit(move("e"), {}, here), std::nullopt);
    EXPECT_EQ(governor.admit(move("e", 0, other), {}, here), R{(R::TooManyRetries{"b", 3})});
    conflicts(agent);
    EXPECT_TRUE(governor.resumeAllAgents({2}));
    EXPECT_FALSE(governor.resumeAllAgents({2}));
    for (const auto* actor : {&agent, &other})
        EXPECT_EQ(governor.admit(move("e", 0, *actor), {}, here), std::nullopt);
    EXPECT_TRUE(governor.attemptActors.empty());
}

TEST(CanvasExecutionGovernorTests, AllAgentsCanBePausedAtOnce) {
    CanvasExecutionGovernor governor;
    governor.pauseAllAgents({1});
    governor.pauseAllAgents({2});
    EXPECT_EQ(governor.admit(move("a"), {}, here), R{(R::ActorPaused{"a", CanvasPauseReason::allAgents})});
    EXPECT_EQ(governor.admit(move("a", 0, owner), {}, here), std::nullopt);
    governor.pause("a", CanvasPauseReason::manual, {1});
    governor.resumeAllAgents({3});
    EXPECT_EQ(governor.admit(move("a"), {}, here), R{(R::ActorPaused{"a", CanvasPauseReason::manual})});
    std::vector<std::string> messages;
    for (const auto& note : governor.notifications) messages.push_back(note.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"All agents paused on every canvas.", "Paused.",
                                                  "All agents resumed."}));

    for (int i = 0; i < 99; ++i) governor.pause("p" + std::to_string(i), CanvasPauseReason::manual, {4});
    EXPECT_EQ(governor.notifications.size(), 100U);
    EXPECT_EQ(governor.notifications.front().kind, Notification::Kind::allAgentsResumed);
    std::set<std::string> ids;
    for (const auto& note : governor.notifications) ids.insert(note.id);
    EXPECT_EQ(ids.size(), 100U);
}

TEST(CanvasExecutionGovernorTests, CountsStayBoundedAndKeepWhatTellsMost) {
    CanvasExecutionGovernor governor;
    governor.limits.conflictLoopThreshold = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < 4; ++i) governor.record(CanvasOutcomeKind::conflict, move("kept"), here);
    for (int i = 0; i < 20'000; ++i) {
        const CanvasActor one{"a" + std::to_string(i), CanvasActorKind::agent, "One"};
        // A full bucket says no more than none: a minute later it is gone.
        EXPECT_EQ(governor.admit(move("x", i * 60'000, one), {}, here), std::nullopt);
        governor.record(CanvasOutcomeKind::conflict, move("x", 0, one), here);
    }
    const auto limit = CanvasExecutionGovernor::countLimit;
    EXPECT_LE(governor.attempts.size(), limit);
    EXPECT_EQ(governor.attemptActors.size(), governor.attempts.size());
    EXPECT_LE(governor.consecutiveConflicts.size(), limit);
    EXPECT_LE(governor.sessionOperations.size(), limit);
    EXPECT_LE(governor.buckets.size(), limit);
    EXPECT_EQ(governor.admit(move("kept"), {}, here), R{(R::TooManyRetries{"a", 3})});
}

}  // namespace
}  // namespace tarvo
