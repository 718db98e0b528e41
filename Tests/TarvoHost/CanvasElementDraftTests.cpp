#include "TarvoHost/CanvasElementDraft.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarvo {
namespace {

using Json = nlohmann::json;

Result<std::vector<CanvasElement>, std::string> drafted(const Json& description) {
    return CanvasElementDraft::elements(*JSONValue::parse(description.dump()), {3, "fresh"});
}

TEST(CanvasElementDraftTests, WhatIsLeftOutIsFilledInAsOtherProgramsExpectIt) {
    const auto shape = drafted({{"type", "ellipse"},
                                {"x", 10},
                                {"y", 20},
                                {"label", "Hi"},
                                {"groupIds", {"g"}},
                                {"boundElements", nullptr},
                                {"startBinding", nullptr},
                                {"version", nullptr}});
    ASSERT_TRUE(shape && shape->size() == 2) << shape.error();
    const auto& [ellipse, label] = std::pair(shape->at(0), shape->at(1));
    EXPECT_EQ(ellipse.id, "fresh");
    EXPECT_EQ(label.id, "fresh-label");
    EXPECT_EQ(ellipse.boundElements, (std::vector<CanvasBoundElement>{{"fresh-label", "text"}}));
    EXPECT_EQ(label.groupIDs, ellipse.groupIDs);
    EXPECT_DOUBLE_EQ(label.x + label.width / 2, ellipse.x + ellipse.width / 2);
    EXPECT_NE(ellipse.seed, 0);

    const auto line =
        drafted({{"type", "line"}, {"x", 100}, {"y", 100}, {"points", {{10, -5}, {40, 5}, {20, 25}}}});
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(line->front().x, 110);
    EXPECT_EQ(line->front().y, 95);
    EXPECT_EQ(line->front().width, 30);
    EXPECT_EQ(line->front().height, 30);
    EXPECT_EQ(JSONValue(*line->front().extra.find("points")).serialized(), "[[0,0],[30,10],[10,30]]");

    const auto pen = drafted({{"type", "freedraw"}, {"x", 0}, {"y", 0}, {"points", {{0, 0}, {1, 1}}}});
    ASSERT_TRUE(pen) << pen.error();
    EXPECT_EQ(*pen->front().extra.find("simulatePressure"), JSONValue(true));
    const auto arrow = drafted(
        {{"type", "arrow"}, {"x", 0}, {"y", 0}, {"width", -50}, {"endArrowhead", "dot"}, {"id", "own"}});
    ASSERT_TRUE(arrow) << arrow.error();
    EXPECT_EQ(arrow->front().id, "own");
    EXPECT_EQ(arrow->front().width, 50);
    EXPECT_EQ(*arrow->front().extra.find("endArrowhead"), JSONValue("dot"));
    const auto text = drafted({{"type", "text"}, {"x", 0}, {"y", 0}, {"text", "ab\nabcd"}, {"fontSize", 10}});
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->front().width, 22);
    EXPECT_EQ(text->front().height, 25);
}

TEST(CanvasElementDraftTests, WhatCannotBeDrawnIsRefusedWithItsPlaceAndNotGuessedAt) {
    const Json plain{{"type", "rectangle"}, {"x", 0}, {"y", 0}};
    const auto with = [&](const Json& members) {
        auto description = plain;
        description.update(members);
        return description;
    };
    const struct {
        Json description;
        const char* words;
    } cases[] = {
        {7, "must be an object"},
        {Json::object(), "type must be one of"},
        {with({{"type", "image"}}), "type must be one of"},
        {with({{"x", nullptr}}), "x must be a number"},
        {with({{"y", "low"}}), "y must be a number"},
        {with({{"width", "100"}}), "width must be a number"},
        {with({{"width", -5}}), "width and height must be above 0"},
        {with({{"strokeWidth", 0}}), "strokeWidth must be above 0"},
        {with({{"opacity", 101}}), "opacity must be from 0 to 100"},
        {with({{"fillStyle", "dots"}}), "fillStyle must be one of solid, hachure, cross-hatch, zigzag"},
        {with({{"groupIds", {7}}}), "every entry of groupIds must be a text"},
        {with({{"locked", "yes"}}), "locked must be true or false"},
        {with({{"colour", "red"}}), "an element of type rectangle has no colour. It has id, type, x"},
        {with({{"points", {{0, 0}, {1, 1}}}}), "has no points"},
        {with({{"text", "words"}}), "give a shape its words as label"},
        {with({{"boundElements", {{{"id", "a"}, {"type", "arrow"}}}}}), "canvas_connect_elements"},
        {with({{"version", 9}, {"isDeleted", true}}), "the canvas keeps isDeleted, version itself"},
        {with({{"x", 1e10}}), "x must be from -1000000000 to 1000000000"},
        {with({{"strokeWidth", 1e300}}), "strokeWidth must be from"},
        {with({{"type", "arrow"}, {"points", {{0, 0}, {1, -1e308}}}}), "every number in points must be from"},
        {with({{"id", " "}}), "id must be a text of 1 to 128 characters"},
        {with({{"id", std::string(129, 'i')}}), "id must be a text of 1 to 128 characters"},
        {with({{"type", "text"}}), "a text element needs its text"},
        {with({{"type", "text"}, {"text", " \n"}}), "a text element needs its text"},
        {with({{"type", "text"}, {"text", "t"}, {"label", "l"}}), "label is a text for a rectangle"},
        {with({{"type", "line"}, {"points", {{0, 0}}}}), "at least two"},
        {with({{"type", "line"}, {"points", {{0, 0}, {1}}}}), "must be a pair [x, y]"},
        {with({{"type", "line"}, {"points", {{4, 4}, {4, 4}}}}), "must not all be one"},
        {with({{"type", "arrow"}, {"startBinding", {{"elementId", "a"}}}}), "canvas_connect_elements"},
    };
    for (const auto& [description, words] : cases) {
        const auto refused = drafted(description);
        ASSERT_FALSE(refused) << description;
        EXPECT_EQ(refused.error().find("elements[3] is not usable: "), 0U) << refused.error();
        EXPECT_NE(refused.error().find(words), std::string::npos) << refused.error();
        EXPECT_NE(refused.error().find("Nothing was drawn."), std::string::npos);
    }
}

}  // namespace
}  // namespace tarvo
