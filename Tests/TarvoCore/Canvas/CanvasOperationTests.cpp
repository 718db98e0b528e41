#include "Canvas/CanvasOperation.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasProposal.hpp"
#include "Canvas/CanvasState.hpp"

namespace tarvo {
namespace {

using Op = CanvasOperation;
using Targets = std::vector<std::string>;

CanvasElement rectangle(std::string id) {
    CanvasElement made;
    made.id = std::move(id);
    made.type = "text";
    return made;
}

TEST(CanvasOperationTests, EveryCaseHasItsKeyItsTargetsAndComesBack) {
    CanvasElementPatch patch;
    patch.id = "p";
    patch.x = 1.5;
    patch.text = "";
    const std::tuple<Op, std::string, Targets> cases[] = {
        {{Op::CreateElements{{rectangle("a"), rectangle("b")}}},
         "{\"createElements\":[" + encodeJSON(rectangle("a")) + "," + encodeJSON(rectangle("b")) + "]}",
         {"a", "b"}},
        {{Op::UpdateElements{{patch}}}, R"({"updateElements":[{"id":"p","text":"","x":1.5}]})", {"p"}},
        {{Op::MoveElements{{"a"}, 1, -2}}, R"({"moveElements":{"dx":1,"dy":-2,"ids":["a"]}})", {"a"}},
        {{Op::ConnectElements{"r", "a", "b"}},
         R"({"connectElements":{"arrowID":"r","from":"a","to":"b"}})",
         {"r", "a", "b"}},
        {{Op::LockElements{{"a"}, true}}, R"({"lockElements":{"ids":["a"],"locked":true}})", {"a"}},
        {{Op::DeleteElements{{"a", "b"}}}, R"({"deleteElements":{"ids":["a","b"]}})", {"a", "b"}},
        {{Op::RestoreElements{{"a"}}}, R"({"restoreElements":{"ids":["a"]}})", {"a"}},
        {{Op::GroupElements{{"a"}, "g"}}, R"({"groupElements":{"groupID":"g","ids":["a"]}})", {"a"}},
        {{Op::FrameElements{{"a"}, {}}}, R"({"frameElements":{"ids":["a"]}})", {"a"}},
        {{Op::AssignRole{"u", CanvasRole::editor}},
         R"({"assignRole":{"actorID":"u","role":"editor"}})",
         {"u"}},
        {{Op::AddComment{"c", "a", "Hm?"}},
         R"({"addComment":{"body":"Hm?","commentID":"c","elementID":"a"}})",
         {"a"}},
        {{Op::AddComment{"c", {}, "Hm?"}}, R"({"addComment":{"body":"Hm?","commentID":"c"}})", {"c"}},
    };
    for (const auto& [operation, form, targets] : cases) {
        const auto text = encodeJSON(operation);
        EXPECT_EQ(text, form);
        EXPECT_EQ(text.substr(2, operation.kind().size()), operation.kind());
        EXPECT_EQ(operation.targetIDs(), targets) << text;
        EXPECT_EQ(decodeJSON<Op>(text), operation) << text;
    }
    EXPECT_EQ(patch.touchedProperties(),
              (CanvasElementProperties{CanvasElementProperty::x, CanvasElementProperty::text}));
}

TEST(CanvasOperationTests, ForeignOperationsAreRefused) {
    const auto refusal = [](std::string_view text) { return decodeJSON<Op>(text).error().message(); };
    EXPECT_EQ(refusal("{}"), "Invalid number of keys found, expected one.");
    EXPECT_EQ(refusal(R"({"paintElements":{}})"), "unknown case \"paintElements\"");
    EXPECT_EQ(refusal(R"({"createElements":[{"id":"a"}]})"),
              "createElements[0]: canvas element `a` is missing a string `type`");
}

TEST(CanvasProposalTests, EqualEnvelopesMakeOneProposal) {
    CanvasOperationEnvelope envelope;
    envelope.operation = {Op::DeleteElements{{"a"}}};
    envelope.actor = {"u", CanvasActorKind::agent, "Ada"};
    envelope.reason = "tidy";
    const auto proposal = CanvasProposal::of(envelope);
    EXPECT_EQ(proposal.id.size(), 16U);
    EXPECT_EQ(CanvasProposal::proposalID(envelope), proposal.id);
    EXPECT_EQ(decodeJSON<CanvasProposal>(encodeJSON(proposal)), proposal);
    envelope.timestampMS = {1};
    EXPECT_EQ(CanvasProposal::proposalID(envelope), proposal.id) << "sent again a moment later";
    envelope.expectedRevision = 1;
    EXPECT_NE(CanvasProposal::proposalID(envelope), proposal.id);
}

TEST(CanvasStateTests, OnlyTheNewestChangesAreRemembered) {
    CanvasState state;
    for (std::int64_t revision = 1; revision <= 201; ++revision)
        state.remember(CanvasCommittedChange{revision, "u", {}});
    EXPECT_EQ(state.recentChanges.size(), 200U);
    EXPECT_EQ(state.recentChanges.front()->revision, 2);
    EXPECT_EQ(state.recentChanges.back()->revision, 201);
}

TEST(CanvasFootprintTests, MergingUnitesAndKeepsNoEmptySet) {
    using Property = CanvasElementProperty;
    CanvasFootprint one;
    one.touch("a", {Property::x});
    one.touch("b", {});
    CanvasFootprint other;
    other.touch("a", {Property::y});
    other.touch("c", {Property::text});
    const auto merged = one.merging(other);
    EXPECT_EQ(merged.touches,
              (decltype(merged.touches){{"a", {Property::x, Property::y}}, {"c", {Property::text}}}));
    EXPECT_EQ(one.touches.size(), 1U);
}

}  // namespace
}  // namespace tarvo
