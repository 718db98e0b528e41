#include "Canvas/CanvasAdvice.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Notes = std::vector<std::string>;

CanvasElement with(CanvasElement one, const char* member, JSONValue value) {
    one.extra.set(member, std::move(value));
    return one;
}
CanvasElement text(std::string id, double x, double y, double width, double height,
                   std::string words = "Hm") {
    auto made = element(std::move(id), "text", x, y, width, height);
    made.text = std::move(words);
    return made;
}
JSONValue to(const char* id) {
    return JSONObject{{"elementId", id}};
}
CanvasDocument scene(std::vector<CanvasElement> elements, std::string frameOfFirst = {}) {
    if (!frameOfFirst.empty()) elements[0].frameID = frameOfFirst;
    return state(elements).document;
}

TEST(CanvasAdviceTests, WhatIsAmissIsToldInPlainSentences) {
    auto gone = element("gone");
    gone.isDeleted = true;
    const auto arrow = element("n", "arrow");
    const struct {
        CanvasDocument scene;
        Notes changed;
        Notes notes;
    } cases[] = {
        {scene({element("a"), element("b", "rectangle", 300)}), {"a", "unknown"}, {}},
        // Texts
        {scene({text("t", 0, 0, 50, 20), text("u", 40, 10, 50, 20)}),
         {"u"},
         {"Text \"u\" overlaps text \"t\"."}},
        {scene({text("t", 0, 0, 50, 20), text("u", 40, 10, 50, 20)}),
         {"u", "t"},
         {"Text \"t\" overlaps text \"u\"."}},
        {scene({text("t", 0, 0, 50, 20), text("u", 49, 0, 50, 20), text("v", 0, 10, 0, 0, "")}),
         {"t", "v"},
         {}},
        {scene({text("t", 0, 0, 0, 0, "twelve chars"), text("u", 100, 0, 50, 20)}),
         {"t"},
         {"Text \"t\" overlaps text \"u\"."}},
        {scene({element("a"), with(text("t", 0, 0, 101, 20), "containerId", "a")}),
         {"a"},
         {"Text \"t\" is wider than its container \"a\"."}},
        {scene({gone, with(text("t", 0, 0, 50, 20), "containerId", "gone")}),
         {"gone"},
         {"Text \"t\" belongs to \"gone\", which is not on the canvas."}},
        // Arrows
        {scene({element("a"), with(arrow, "endBinding", to("a"))}),
         {"n"},
         {"Arrow \"n\" is bound at its end only."}},
        {scene({element("a"), with(arrow, "endBinding", to("a"))}), {"a"}, {}},
        {scene({gone, element("a"), with(with(arrow, "startBinding", to("a")), "endBinding", to("gone"))}),
         {"gone"},
         {"Arrow \"n\" is bound to \"gone\", which is not on the canvas."}},
        {scene({with(arrow, "startBinding", nullptr)}), {"n"}, {}},
        // Frames
        {scene({element("a"), element("f", "frame", 500)}, "f"),
         {"f"},
         {"Element \"a\" lies outside frame \"f\", which it is said to be in."}},
        {scene({element("a"), element("f", "frame", 50)}, "f"), {"a"}, {}},
        {scene({element("a")}, "f"),
         {"a"},
         {"Element \"a\" is said to be in frame \"f\", which is not on the canvas."}},
        // Places
        {scene({element("a"), element("b"), element("c", "ellipse")}),
         {"b"},
         {"Elements \"b\" and \"a\" of type \"rectangle\" lie exactly on top of one another."}},
        {scene({element("a"), element("b")}),
         {"b", "a", "a"},
         {"Elements \"a\" and \"b\" of type \"rectangle\" lie exactly on top of one another."}},
        {scene({element("a"), element("b", "rectangle", 2'101), element("c", "text", 9'000)}),
         {"b", "c"},
         {"Element \"b\" and 1 more lie far from the rest of the drawing."}},
        {scene({element("a"), element("b", "rectangle", 2'050)}), {"b"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CanvasAdvice::notes(c.scene, c.changed), c.notes);
}

TEST(CanvasAdviceTests, TheListIsBounded) {
    std::vector<CanvasElement> texts;
    Notes ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back("t" + std::to_string(i) + "\n\"");
        texts.push_back(text(ids.back(), i, 0, 50, 20));
    }
    const auto notes = CanvasAdvice::notes(scene(texts), ids);
    ASSERT_EQ(notes.size(), CanvasAdvice::noteLimit + 1);
    EXPECT_EQ(notes.back(), "And 7 more.");
    EXPECT_EQ(notes.front().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tarvo
