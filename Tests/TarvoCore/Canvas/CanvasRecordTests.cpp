#include "Canvas/CanvasRecord.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using scenes::agent;
using scenes::owner;

CanvasRecord fresh() {
    return CanvasRecord::create({.id = "c",
                                 .title = "Plan",
                                 .owner = owner,
                                 .createdAtMS = {5},
                                 .viewBackgroundColorHex = "#eee",
                                 .agentProvenance = {}});
}

CanvasDocument scene(int count) {
    CanvasDocument document;
    for (int i = 0; i < count; ++i) {
        CanvasElement element;
        element.id = "e" + std::to_string(i);
        element.type = "text";
        element.isDeleted = i == 0;
        document.elements.push_back(element);
    }
    return document;
}

TEST(CanvasRecordTests, ANewCanvasIsEmptyAndOwned) {
    const auto record = fresh();
    EXPECT_EQ(record.document.appState, *JSONValue::parse(R"({"viewBackgroundColor":"#eee"})"));
    EXPECT_TRUE(record.document.elements.empty());
    EXPECT_EQ(record.sidecar.revision, 0);
    EXPECT_EQ(record.sidecar.grants, (std::map<std::string, CanvasRole>{{"o", CanvasRole::owner}}));
    EXPECT_EQ(record.sidecar.updatedAtMS, Milliseconds{5});
    EXPECT_EQ(record.sidecar.validated(), record.sidecar);
}

TEST(CanvasRecordTests, WholeDocumentsComeInAsOneChange) {
    auto record = fresh();
    record.importScene(scene(23), agent, {7});
    record.restoreCheckpoint(scene(2), 4, owner, {8});
    EXPECT_EQ(record.document, scene(2));
    EXPECT_EQ(record.sidecar.revision, 2);
    EXPECT_EQ(record.sidecar.updatedAtMS, Milliseconds{8});
    EXPECT_EQ(record.sidecar.createdAtMS, Milliseconds{5});
    ASSERT_EQ(record.sidecar.activity.size(), 2U);
    const auto& import = record.sidecar.activity[0];
    EXPECT_EQ(import.operationKind, "importScene");
    EXPECT_EQ(import.revision, 1);
    EXPECT_EQ(import.actorKind, CanvasActorKind::agent);
    EXPECT_EQ(import.targetCount, 22) << "the deleted one does not count";
    EXPECT_EQ(import.targetIDs.size(), 20U);
    EXPECT_EQ(record.sidecar.activity[1].reason, "Restored the checkpoint of revision 4.");
    EXPECT_EQ(record.sidecar.validated(), record.sidecar) << "the entries survive the next load";
}

TEST(CanvasRecordTests, OutcomesAreAbsorbedOnce) {
    auto record = fresh();
    CanvasState state;
    state.document = scene(3);
    state.revision = 9;
    state.grants.edit() = {{"o", CanvasRole::owner}, {"a", CanvasRole::editor}};
    const auto entry = CanvasActivityEntry::of({9, owner, "assignRole", {"a"}, "why", {6}, {}});
    EXPECT_TRUE(record.absorb({CanvasApplyOutcome::Applied{state, entry}}, {6}));
    EXPECT_EQ(record.document, scene(3));
    EXPECT_EQ(record.sidecar.revision, 9);
    EXPECT_EQ(record.sidecar.grants.at("a"), CanvasRole::editor) << "a role that was given stays given";
    EXPECT_EQ(record.sidecar.activity.back(), entry);
    EXPECT_EQ(record.sidecar.updatedAtMS, Milliseconds{6});

    const auto proposal =
        CanvasProposal::of({{CanvasOperation::DeleteElements{{"e1"}}}, agent, 9, {}, {}, "why", {7}});
    EXPECT_TRUE(record.absorb({CanvasApplyOutcome::Proposed{proposal}}, {7}));
    EXPECT_EQ(record.sidecar.proposals.size(), 1U);
    EXPECT_EQ(record.sidecar.revision, 9);
    const auto before = record;
    EXPECT_FALSE(record.absorb({CanvasApplyOutcome::Conflict{9, 8}}, {8}));
    EXPECT_FALSE(record.absorb({CanvasApplyOutcome::Rejected{}}, {8}));
    EXPECT_FALSE(record.rejectProposal("other"));
    EXPECT_EQ(record, before);
    EXPECT_TRUE(record.rejectProposal(proposal.id));
    EXPECT_FALSE(record.rejectProposal(proposal.id));
    EXPECT_TRUE(record.sidecar.proposals.empty());
}

TEST(CanvasRecordTests, OperationsAreDoneMergedAndProposed) {
    auto record = fresh();
    record.sidecar.grants["a"] = CanvasRole::commenter;
    const auto nowhere = CanvasExecutionScope::unbound();
    const auto act = [&](CanvasOperation::Case operation, const CanvasActor& actor, std::int64_t expected,
                         std::optional<std::int64_t> base = {}) {
        const CanvasOperationEnvelope envelope{{std::move(operation)}, actor, expected, base, {}, "why", {7}};
        return record.apply(envelope, nowhere, nullptr).kind();
    };
    using Op = CanvasOperation;
    const auto elements = scene(3).elements;
    EXPECT_EQ(act(Op::CreateElements{{elements[1], elements[2]}}, owner, 0), CanvasOutcomeKind::applied);
    EXPECT_EQ(act(Op::MoveElements{{"e1"}, 5, 5}, owner, 1), CanvasOutcomeKind::applied);
    EXPECT_EQ(act(Op::MoveElements{{"e1"}, 5, 5}, owner, 1, 1), CanvasOutcomeKind::conflict);
    EXPECT_EQ(act(Op::MoveElements{{"e2"}, 5, 5}, owner, 1, 1), CanvasOutcomeKind::applied);
    EXPECT_EQ(act(Op::AddComment{"k", {}, "Hm?"}, owner, 3), CanvasOutcomeKind::applied);
    EXPECT_EQ(record.sidecar.revision, 4);
    EXPECT_EQ(record.sidecar.activity.size(), 4U);
    EXPECT_EQ(record.comments.size(), 1U);

    EXPECT_EQ(act(Op::DeleteElements{{"e1"}}, agent, 4), CanvasOutcomeKind::proposed);
    ASSERT_EQ(record.sidecar.proposals.size(), 1U);
    const auto id = record.sidecar.proposals[0].id;
    EXPECT_EQ(record.approve({"unknown", owner, {9}}, nowhere, nullptr), std::nullopt);
    EXPECT_EQ(record.approve({id, agent, {9}}, nowhere, nullptr)->kind(), CanvasOutcomeKind::rejected);
    EXPECT_EQ(record.sidecar.proposals.size(), 1U) << "it waits on";
    EXPECT_EQ(record.approve({id, owner, {9}}, nowhere, nullptr)->kind(), CanvasOutcomeKind::applied);
    EXPECT_TRUE(record.sidecar.proposals.empty());
    EXPECT_TRUE(record.document.element("e1")->isDeleted);
    EXPECT_EQ(record.document.element("e1")->updated, Milliseconds{9});
    EXPECT_EQ(record.sidecar.activity.back().approvedBy, "Olga");

    // Nobody can tell what a whole new scene changed.
    record.importScene(scene(3), owner, {10});
    EXPECT_EQ(act(Op::MoveElements{{"e2"}, 5, 5}, owner, 5, 5), CanvasOutcomeKind::conflict);
    EXPECT_EQ(act(Op::MoveElements{{"e2"}, 5, 5}, owner, 6), CanvasOutcomeKind::applied);
}

}  // namespace
}  // namespace tarvo
