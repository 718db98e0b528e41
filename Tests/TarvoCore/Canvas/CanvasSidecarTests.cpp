#include "Canvas/CanvasSidecar.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasReason.hpp"

namespace tarvo {
namespace {

CanvasActivityEntry entry(std::int64_t revision, std::string reason = "why", std::string actor = "Ada") {
    return CanvasActivityEntry::of({revision,
                                    {"u", CanvasActorKind::agent, std::move(actor)},
                                    "createElements",
                                    {"a"},
                                    std::move(reason),
                                    {revision},
                                    {}});
}

CanvasProposal proposal(std::int64_t revision, std::string reason = "why", std::string actor = "Ada") {
    CanvasOperationEnvelope envelope;
    envelope.operation = {CanvasOperation::DeleteElements{{"a"}}};
    envelope.actor = {"u", CanvasActorKind::agent, std::move(actor)};
    envelope.expectedRevision = revision;
    envelope.reason = std::move(reason);
    return CanvasProposal::of(std::move(envelope));
}

TEST(CanvasReasonTests, ReasonsAreShortPlainText) {
    using Rejection = CanvasOperationRejection;
    const auto rejection = [](std::string_view text) { return CanvasReason::validate(text).error(); };
    EXPECT_EQ(CanvasReason::validate(" \n tidy up \t"), "tidy up");
    EXPECT_EQ(rejection(" \u00A0\n"), Rejection{Rejection::ReasonEmpty{}});
    std::string accented;
    for (int i = 0; i < 280; ++i) accented += "e\u0301";
    EXPECT_TRUE(CanvasReason::validate(accented)) << "characters are counted, not bytes";
    EXPECT_EQ(rejection(accented + "x"), (Rejection{Rejection::ReasonTooLong{280, 281}}));
    EXPECT_EQ(rejection(std::string(280, 'x') + "\ny"), (Rejection{Rejection::ReasonTooLong{280, 282}}));
    for (std::string_view text : {"a\nb", "a\x1b[31m", "a\u0085b", "a\x7f\x62"})
        EXPECT_EQ(rejection(text), Rejection{Rejection::ReasonNotPlainText{}}) << text;
}

TEST(CanvasReasonTests, ActorNamesAreShorterStill) {
    EXPECT_EQ(CanvasReason::validateActorName(" Ada "), "Ada");
    EXPECT_TRUE(CanvasReason::validateActorName(std::string(80, 'x')));
    for (const auto& name : {std::string(" "), std::string(81, 'x'), std::string("A\tb")}) {
        EXPECT_EQ(CanvasReason::validateActorName(name).error(),
                  (CanvasOperationRejection{CanvasOperationRejection::ActorNameInvalid{name}}));
    }
}

TEST(CanvasActivityEntryTests, KeepsTwentyTargetsAndTheirTrueNumber) {
    CanvasActivityEntry::Change change;
    change.targetIDs = std::vector<std::string>(21, "a");
    const auto kept = CanvasActivityEntry::of(change);
    EXPECT_EQ(kept.targetIDs.size(), 20U);
    EXPECT_EQ(kept.targetCount, 21);
    EXPECT_NE(entry(1).id, entry(2).id);
    EXPECT_EQ(entry(1), entry(1));
}

TEST(CanvasActivityEntryTests, LogLinesAreOneLine) {
    auto line = entry(3);
    EXPECT_EQ(line.logLine(), "[CANVAS] agent Ada: createElements, 1 element");
    line.targetCount = 3;
    line.approvedBy = "Grace";
    EXPECT_EQ(line.logLine(), "[CANVAS] agent Ada: createElements, 3 elements — approved by Grace");
    line.actorName = "A\n[CANVAS] system\u2028x";
    EXPECT_EQ(line.logLine(),
              "[CANVAS] agent A [CANVAS] system x: createElements, 3 elements — approved by Grace");
}

TEST(CanvasSidecarTests, ComesBackFromItsFile) {
    CanvasSidecar sidecar;
    sidecar.id = "c";
    sidecar.title = "Plan";
    sidecar.revision = 4;
    sidecar.grants = {{"u", CanvasRole::owner}, {"v", CanvasRole::editor}};
    sidecar.activity = {entry(1)};
    sidecar.proposals = {proposal(4)};
    sidecar.agentProvenance = AgentSurfaceProvenance{UUID::random(), "Ada", "canvas_create", {12}};
    EXPECT_EQ(decodeJSON<CanvasSidecar>(encodeJSON(sidecar, storedJSON)), sidecar);
    EXPECT_EQ(decodeJSON<CanvasSidecar>(R"({"id":"c"})")->defaultRole, CanvasRole::viewer);
    EXPECT_FALSE(decodeJSON<CanvasSidecar>(R"({"title":"c"})"));
    EXPECT_FALSE(decodeJSON<CanvasSidecar>(R"({"id":"c","grants":{"u":"god"}})"));
}

TEST(CanvasSidecarTests, HandEditedClaimsAreHeldDown) {
    CanvasSidecar sidecar;
    sidecar.defaultRole = CanvasRole::owner;
    for (std::int64_t i = 0; i < 501; ++i) sidecar.activity.push_back(entry(i));
    sidecar.activity.push_back(entry(501, " "));
    sidecar.activity.push_back(entry(502, "why", "A\nb"));
    for (std::int64_t i = 0; i < 51; ++i) sidecar.proposals.push_back(proposal(i));
    sidecar.proposals.push_back(proposal(51, std::string(281, 'x')));
    sidecar.proposals.push_back(proposal(52, "why", ""));
    const auto valid = sidecar.validated();
    EXPECT_EQ(valid.defaultRole, CanvasRole::commenter);
    ASSERT_EQ(valid.activity.size(), 500U);
    EXPECT_EQ(valid.activity.front().revision, 1);
    EXPECT_EQ(valid.activity.back().revision, 500);
    ASSERT_EQ(valid.proposals.size(), 50U);
    EXPECT_EQ(valid.proposals.front().envelope.expectedRevision, 1);
    EXPECT_EQ(valid.proposals.back().envelope.expectedRevision, 50);
    EXPECT_EQ(valid.validated(), valid);
    sidecar.defaultRole = CanvasRole::viewer;
    EXPECT_EQ(sidecar.validated().defaultRole, CanvasRole::viewer);
}

TEST(CanvasSidecarTests, ListsStayWithinTheirLimitsWhileTheyGrow) {
    CanvasSidecar sidecar;
    for (std::int64_t i = 0; i < 502; ++i) sidecar.note(entry(i));
    EXPECT_EQ(sidecar.activity.size(), 500U);
    EXPECT_EQ(sidecar.activity.back().revision, 501);
    for (std::int64_t i = 0; i < 50; ++i) EXPECT_TRUE(sidecar.note(proposal(i)) && sidecar.note(proposal(i)));
    EXPECT_FALSE(sidecar.note(proposal(50))) << "what waits makes way for nothing";
    EXPECT_TRUE(sidecar.note(proposal(0)));
    EXPECT_EQ(sidecar.proposals.size(), 50U);
    EXPECT_EQ(sidecar.proposals.front().envelope.expectedRevision, 0);
}

}  // namespace
}  // namespace tarvo
