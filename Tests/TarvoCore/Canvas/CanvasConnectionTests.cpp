#include "Canvas/CanvasConnection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Op = CanvasOperation;

struct Drawn {
    double x, y, toX, toY;
};

Drawn courseOf(const CanvasElement& arrow) {
    const auto& points = *arrow.extra.find("points")->arrayValue();
    const auto& last = *points.back().arrayValue();
    EXPECT_EQ(points.size(), 2U);
    EXPECT_EQ(points.front(), (JSONArray{0, 0}));
    EXPECT_EQ(arrow.width, std::abs(*last[0].doubleValue()));
    EXPECT_EQ(arrow.height, std::abs(*last[1].doubleValue()));
    return {arrow.x, arrow.y, arrow.x + *last[0].doubleValue(), arrow.y + *last[1].doubleValue()};
}

CanvasState after(const CanvasState& canvas, const Op::ConnectElements& connect) {
    const auto what = envelope(connect, canvas.revision);
    const auto decision = decide(canvas, what);
    const auto* commit = std::get_if<CanvasCommit>(&decision.value);
    EXPECT_NE(commit, nullptr) << refusal(decision).message();
    return commit != nullptr ? CanvasEngine::applying(*commit, what, canvas) : canvas;
}

TEST(CanvasConnectionTests, ArrowsGoFromBorderToBorder) {
    auto turned = element("b", "rectangle", 200, 0, 100, 20);
    turned.angle = std::numbers::pi / 2;
    auto backwards = element("b", "rectangle", 300, 50, -100, -50);
    const struct {
        CanvasElement from, to;
        Drawn expected;
    } cases[] = {
        {element("a"), element("b", "rectangle", 200), {104, 25, 196, 25}},
        {element("a"), backwards, {104, 25, 196, 25}},
        {element("a"), element("b", "rectangle", 0, 200), {50, 54, 50, 196}},
        {element("a", "ellipse"), element("b", "diamond", -200), {-4, 25, -96, 25}},
        {element("a", "rectangle", 0, -15), turned, {104, 10, 236, 10}},
        // 3 to the right on 4 down: the diamond's border is where x / 50 + y / 50 is 1.
        {element("a", "diamond", 0, 0, 100, 100),
         element("b", "ellipse", 300, 400, 100, 100),
         {50 + 3 * (250 / 35.0 + 0.8), 50 + 4 * (250 / 35.0 + 0.8), 350 - 0.6 * 54, 450 - 0.8 * 54}},
        // What meets is joined at its centres, and what lies on one spot across itself.
        {element("a"), element("b", "rectangle", 80), {50, 25, 130, 25}},
        {element("a"), element("b"), {0, 25, 100, 25}},
        {element("a", "text", 0, 0, 0, 0), element("b", "text", 0, 0, 0, 0), {-1, 0, 1, 0}},
    };
    for (const auto& [from, to, expected] : cases) {
        const auto canvas = after(state({from, to}), {"n", "a", "b"});
        const auto found = courseOf(canvas.document.elements.back());
        EXPECT_NEAR(found.x, expected.x, 1e-9) << encodeJSON(to);
        EXPECT_NEAR(found.y, expected.y, 1e-9) << encodeJSON(to);
        EXPECT_NEAR(found.toX, expected.toX, 1e-9) << encodeJSON(to);
        EXPECT_NEAR(found.toY, expected.toY, 1e-9) << encodeJSON(to);
    }
}

TEST(CanvasConnectionTests, ANewArrowIsWholeAndKnownAtBothEnds) {
    auto frame = element("f", "frame", -50, -50, 900, 900);
    auto a = element("a");
    auto b = element("b", "rectangle", 300);
    a.frameID = b.frameID = "f";
    const auto canvas = after(state({frame, a, b}), {"n", "a", "b"});
    const auto& arrow = canvas.document.elements.back();
    EXPECT_EQ(arrow.type, "arrow");
    EXPECT_EQ(arrow.frameID, "f");
    EXPECT_NE(arrow.seed, 0);
    EXPECT_EQ(arrow.extra,
              (JSONObject{{"elbowed", false},
                          {"endArrowhead", "arrow"},
                          {"endBinding", JSONObject{{"elementId", "b"}, {"focus", 0}, {"gap", 4}}},
                          {"lastCommittedPoint", nullptr},
                          {"points", *arrow.extra.find("points")},
                          {"roundness", nullptr},
                          {"startArrowhead", nullptr},
                          {"startBinding", JSONObject{{"elementId", "a"}, {"focus", 0}, {"gap", 4}}}}));
    const std::vector<CanvasBoundElement> bound{{"n", "arrow"}};
    EXPECT_EQ(canvas.document.element("a")->boundElements, bound);
    EXPECT_EQ(canvas.document.element("b")->boundElements, bound);
}

TEST(CanvasConnectionTests, AnArrowThatIsBoundAnewLetsGoOfItsFormerEnds) {
    auto canvas = state({element("a"), element("b", "rectangle", 300), element("c", "rectangle", 600)});
    canvas = after(canvas, {"n", "a", "b"});
    canvas.document.elements.edit(3).strokeColor = "#f00";
    canvas.document.elements.edit(3).extra.set("fixedSegments", JSONArray{});
    const auto what = envelope(Op::ConnectElements{"n", "b", "c"}, 8);
    const auto decision = decide(canvas, what);
    const auto& commit = std::get<CanvasCommit>(decision.value);
    ASSERT_EQ(commit.elements.size(), 4U);
    EXPECT_TRUE(commit.footprint.touches.at("a").contains(CanvasElementProperty::bindings));
    EXPECT_EQ(CanvasEngine::commitSteps(what.operation, commit).size(), 1U) << "all of it is one change";

    const auto rebound = CanvasEngine::applying(commit, what, canvas);
    EXPECT_TRUE(rebound.document.element("a")->boundElements.empty());
    EXPECT_EQ(rebound.document.element("b")->boundElements.size(), 1U) << "bound once, whichever end";
    EXPECT_EQ(rebound.document.element("c")->boundElements.size(), 1U);
    EXPECT_EQ(rebound.document.elements.size(), 4U);
    const auto& arrow = *rebound.document.element("n");
    EXPECT_EQ(arrow.strokeColor, "#f00");
    EXPECT_FALSE(arrow.extra.contains("fixedSegments"));
    EXPECT_EQ(arrow.x, 404);
}

TEST(CanvasConnectionTests, ATornBatchLeavesAnArrowOrNothing) {
    const auto canvas = state({element("a"), element("b", "rectangle", 300)});
    const auto what = envelope(Op::ConnectElements{"n", "a", "b"});
    const auto decision = decide(canvas, what);
    const auto steps = CanvasEngine::commitSteps(what.operation, std::get<CanvasCommit>(decision.value));
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0].payload.kind(), "create");
    EXPECT_EQ(steps[0].beforeImages, std::vector{CanvasElementBeforeImage::ofAbsent("n")});
    EXPECT_EQ(steps[1].payload.kind(), "mutate");
    EXPECT_EQ(steps[1].beforeImages.size(), 2U);
}

}  // namespace
}  // namespace tarvo
