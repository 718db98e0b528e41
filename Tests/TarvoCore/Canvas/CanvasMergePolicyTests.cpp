#include "Canvas/CanvasMergePolicy.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Op = CanvasOperation;
using Conflict = CanvasMergeConflict;
using P = CanvasElementProperty;

CanvasElementPatch patch(std::string id, std::vector<P> properties) {
    CanvasElementPatch made;
    made.id = std::move(id);
    for (const auto property : properties) {
        if (property == P::x) made.x = 1;
        if (property == P::width) made.width = 1;
        if (property == P::angle) made.angle = 1;
        if (property == P::strokeColor) made.strokeColor = "#f00";
        if (property == P::backgroundColor) made.backgroundColor = "#f00";
        if (property == P::text) made.text = "t";
    }
    return made;
}

TEST(CanvasMergePolicyTests, ElevenPairsAreIndependentAndNoOthers) {
    int independent = 0;
    constexpr auto count = static_cast<int>(P::existence) + 1;
    for (int a = 0; a < count; ++a) {
        for (int b = a; b < count; ++b) {
            const bool is = CanvasMergePolicy::areIndependent(static_cast<P>(a), static_cast<P>(b));
            EXPECT_EQ(is, CanvasMergePolicy::areIndependent(static_cast<P>(b), static_cast<P>(a)));
            independent += is ? 1 : 0;
        }
    }
    EXPECT_EQ(independent, 11);
    for (const auto geometry : {P::x, P::y, P::width, P::height, P::angle}) {
        EXPECT_TRUE(CanvasMergePolicy::areIndependent(geometry, P::strokeColor));
        EXPECT_TRUE(CanvasMergePolicy::areIndependent(P::backgroundColor, geometry));
        EXPECT_FALSE(CanvasMergePolicy::areIndependent(geometry, P::text));
    }
    const auto pair = CanvasMergePolicy::PropertyPair::of(P::x, P::backgroundColor);
    EXPECT_EQ(pair.first, P::backgroundColor) << "by their words";
}

TEST(CanvasMergePolicyTests, ConflictsAreToldByElementAndProperty) {
    auto gone = element("gone");
    gone.isDeleted = true;
    auto goneFrame = element("gf", "frame");
    goneFrame.isDeleted = true;
    const auto canvas = state({element("a"), element("b"), element("f", "frame"), gone, goneFrame});
    using Touches = decltype(CanvasFootprint::touches);
    const struct {
        Op::Case incoming;
        Touches against;
        std::optional<Conflict::Case> conflict;
    } cases[] = {
        {Op::UpdateElements{{patch("a", {P::strokeColor})}}, {{"a", {P::x}}}, {}},
        {Op::UpdateElements{{patch("a", {P::x})}}, {{"b", {P::x, P::existence}}}, {}},
        {Op::UpdateElements{{patch("a", {P::width})}},
         {{"a", {P::angle}}},
         Conflict::PropertiesNotIndependent{"a", P::width, P::angle}},
        {Op::UpdateElements{{patch("a", {P::x})}}, {{"a", {P::x, P::y}}}, Conflict::SameProperty{"a", P::x}},
        {Op::UpdateElements{{patch("a", {P::text, P::x})}},
         {{"a", {P::x, P::text}}},
         Conflict::ConcurrentTextEdit{"a"}},
        {Op::UpdateElements{{patch("b", {P::x}), patch("a", {P::x})}},
         {{"a", {P::x}}, {"b", {P::x}}},
         Conflict::SameProperty{"a", P::x}},
        {Op::MoveElements{{"a"}, 1, 1}, {{"a", {P::existence}}}, Conflict::ExistenceChanged{"a"}},
        {Op::DeleteElements{{"a"}}, {{"a", {P::strokeColor}}}, Conflict::ExistenceChanged{"a"}},
        {Op::GroupElements{{"a", "gone"}, "g"}, {{"a", {P::strokeColor}}}, Conflict::MembershipStale{"a"}},
        {Op::GroupElements{{"a", "b"}, "g"},
         {{"a", {P::strokeColor}}},
         Conflict::PropertiesNotIndependent{"a", P::groupIDs, P::strokeColor}},
        {Op::FrameElements{{"b", "a"}, "gf"}, {{"a", {P::x}}}, Conflict::MembershipStale{"a"}},
        {Op::FrameElements{{"b", "a"}, "gf"}, {{"gf", {P::existence}}}, Conflict::MembershipStale{"a"}},
        {Op::FrameElements{{"a"}, "f"}, {{"f", {P::x}}}, {}},
        {Op::ConnectElements{"n", "a", "b"},
         {{"b", {P::x}}},
         Conflict::PropertiesNotIndependent{"b", P::bindings, P::x}},
        {Op::AddComment{"k", "a", "Hm?"}, {{"a", {P::existence}}}, {}},
    };
    for (const auto& c : cases) {
        const auto decision =
            CanvasMergePolicy::decide(Op{c.incoming}, CanvasFootprint{c.against}, canvas.document);
        const auto expected = c.conflict ? CanvasMergeDecision{Conflict{*c.conflict}} : CanvasMergeDecision{};
        EXPECT_EQ(decision, expected) << encodeJSON(Op{c.incoming});
    }
}

TEST(CanvasMergePolicyTests, WhatHappenedSinceABaseIsKnownWithoutHolesOrNotAtAll) {
    auto canvas = state({});
    const auto unknown = [&](std::int64_t base, std::optional<std::int64_t> oldest) {
        EXPECT_EQ(canvas.interveningFootprint(base).error(),
                  (Conflict{Conflict::HistoryUnavailable{base, oldest}}));
    };
    EXPECT_TRUE(canvas.interveningFootprint(7)->touches.empty());
    EXPECT_TRUE(canvas.interveningFootprint(9)->touches.empty());
    unknown(6, {});
    const auto remember = [&](std::int64_t revision, const std::string& id, P property) {
        CanvasFootprint footprint;
        footprint.touch(id, {property});
        canvas.remember({revision, "x", footprint});
    };
    remember(4, "a", P::x);
    remember(6, "a", P::y);
    remember(7, "b", P::text);
    EXPECT_EQ(canvas.interveningFootprint(6)->touches,
              (decltype(CanvasFootprint::touches){{"b", {P::text}}}));
    EXPECT_EQ(canvas.interveningFootprint(5)->touches,
              (decltype(CanvasFootprint::touches){{"a", {P::y}}, {"b", {P::text}}}));
    unknown(4, 4);
    unknown(2, 4);
    canvas.revision = 8;
    unknown(7, {});
    unknown(6, 4);
}

}  // namespace
}  // namespace tarvo
