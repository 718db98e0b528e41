#include "Canvas/CanvasSVG.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "Canvas/CanvasScenes.hpp"
#include "Platform/RunProcess.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using namespace scenes;

/// What a real XML reader finds: each element with its attributes and text in the order of the document.
std::string readBack(const std::string& svg) {
    static constexpr auto script = R"(
import sys, xml.etree.ElementTree as tree
for node in tree.fromstring(sys.stdin.buffer.read()).iter():
    name = node.tag.replace("{http://www.w3.org/2000/svg}", "").replace("{http://www.w3.org/XML/1998/namespace}", "xml:")
    print(name, *(f"{k.split('}')[-1]}={v!r}" for k, v in node.attrib.items()), *([repr(node.text)] if (node.text or "").strip() else []))
)";
    const auto result =
        runProcess({.arguments = {"/usr/bin/env", "PYTHONIOENCODING=utf-8", "python3", "-c", script},
                    .standardInput = svg});
    EXPECT_TRUE(result && result->standardError.empty()) << (result ? result->standardError : "") << svg;
    return result ? result->standardOutput : "";
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

CanvasElement with(CanvasElement one, std::initializer_list<JSONObject::Member> members) {
    for (const auto& [key, value] : members) one.extra.set(key, value);
    return one;
}

TEST(CanvasSVGTests, EveryKindOfElementIsDrawn) {
    auto box = element("r", "rectangle", 10, 20, -10, 40);
    box.backgroundColor = "#ffec99";
    box.opacity = 50;
    box.strokeStyle = "dashed";
    box.angle = std::numbers::pi / 2;
    auto words = with(element("t", "text", 0, 0, 80, 50), {{"fontSize", 16}, {"textAlign", "center"}});
    words.text = "one\r\n two";
    auto arrow =
        with(element("n", "arrow", 100, 100),
             {{"points", JSONArray{JSONArray{0, 0}, JSONArray{30, 40}}}, {"endArrowhead", "triangle"}});
    arrow.strokeStyle = "dotted";
    auto line = with(
        element("l", "line", 0, 0),
        {{"points", JSONArray{JSONArray{0, 0}, JSONArray{10, 0}, JSONArray{10, 9}, JSONArray{0, 0}, 7}}});
    line.backgroundColor = "red";
    auto gone = element("gone");
    gone.isDeleted = true;
    auto canvas =
        state({box, with(element("s"), {{"roundness", JSONObject{{"type", 3}}}}), element("e", "ellipse"),
               element("d", "diamond"), words, arrow, line, element("p", "freedraw", 1, 2, 3, 4),
               with(element("f", "frame"), {{"name", "Plan"}}), element("i", "image"), gone});
    canvas.document.appState = JSONObject{{"viewBackgroundColor", "#eee"}};
    const auto found = readBack(CanvasSVG::text(canvas.document, {}));
    for (const auto* part : {
             "svg width='177' height='172' viewBox='-31 -16 177 172'",
             "rect x='-31' y='-16' width='177' height='172' fill='#eee'",
             "g data-id='r' opacity='0.5' transform='rotate(90 5 40)'",
             "rect x='0' y='20' width='10' height='40' fill='#ffec99' stroke='#1e1e1e' stroke-width='2' "
             "stroke-dasharray='8 10'",
             "rect x='0' y='0' width='100' height='50' rx='12.5'",
             "ellipse cx='50' cy='25' rx='50' ry='25' fill='none'",
             "polygon points='50,0 100,25 50,50 0,25'",
             "text font-family='sans-serif' font-size='16' fill='#1e1e1e' text-anchor='middle' "
             "space='preserve'",
             "tspan x='40' y='14.8' 'one'",
             "tspan x='40' y='34.8' ' two'",
             "polyline points='100,100 130,140' fill='none' stroke='#1e1e1e' stroke-width='2' "
             "stroke-dasharray='1.5 8'",
             "polygon points='124.2,120.86 130,140 113.25,129.07' fill='#1e1e1e'",
             "polyline points='0,0 10,0 10,9 0,0' fill='red'",
             "polyline points='1,2 4,6' fill='none'",
             "text x='0' y='-6' font-family='sans-serif' font-size='14' fill='#777' 'Plan'",
             "'image'",
         })
        EXPECT_TRUE(contains(found, part)) << part << "\n" << found;
    EXPECT_FALSE(contains(found, "gone"));
}

TEST(CanvasSVGTests, NothingOfASceneGetsOutOfItsPlace) {
    const std::string hostile = "\"'><script>&amp;]]>\x01\xff\xEF\xBF\xBE\r\n--><!--";
    auto shape = with(element(hostile, "rectangle"), {{"roundness", hostile}});
    shape.strokeColor = "url(https://example.com/x)";
    shape.backgroundColor = hostile;
    shape.strokeStyle = hostile;
    auto words =
        with(element("t", "text"), {{"fontFamily", hostile}, {"textAlign", hostile}, {"fontSize", -1}});
    words.text = hostile;
    words.strokeColor = "red;x";
    auto far = element("far", "rectangle", 1e300);
    auto unreal = element("unreal", "line");
    unreal.angle = std::numeric_limits<double>::quiet_NaN();
    auto canvas =
        state({shape, words, with(element("f", "frame"), {{"name", hostile}}), element("k", hostile), far,
               unreal, with(element("n", "arrow"), {{"endArrowhead", hostile}, {"points", hostile}})});
    canvas.document.appState = JSONObject{{"viewBackgroundColor", "url(#x)"}};
    const auto svg = CanvasSVG::text(canvas.document, {});
    EXPECT_TRUE(isValidUTF8(svg));
    const auto found = readBack(svg);
    for (const auto* part : {"<script", "url(", "example.com", "red;x", "href"})
        EXPECT_FALSE(contains(svg, part)) << part;
    EXPECT_TRUE(contains(found, "fill='none' stroke='#1e1e1e'")) << found;
    EXPECT_TRUE(contains(svg, "<!-- 2 elements left out")) << "what lies nowhere";
}

TEST(CanvasSVGTests, ARegionAndALimitLeaveElementsOut) {
    auto canvas = state({});
    for (int i = 0; i < 100; ++i)
        canvas.document.elements.push_back(element("e" + std::to_string(i), "rectangle", i * 200));
    const auto part = readBack(CanvasSVG::text(canvas.document, {.region = CanvasRect{90, 0, 410, 100}}));
    EXPECT_TRUE(contains(part, "viewBox='90 0 320 100'"));
    for (const auto* id : {"'e0'", "'e1'", "'e2'"}) EXPECT_TRUE(contains(part, id));
    EXPECT_FALSE(contains(part, "'e3'"));

    for (const std::size_t limit : {0U, 1'000U, 5'000U}) {
        const auto svg = CanvasSVG::text(canvas.document, {.region = {}, .byteLimit = limit});
        EXPECT_LE(svg.size(), std::max(limit, CanvasSVG::minByteLimit));
        EXPECT_TRUE(contains(svg, " elements left out: too large for this picture -->"));
        readBack(svg);
    }
    EXPECT_TRUE(contains(readBack(CanvasSVG::text({}, {})), "viewBox='-16 -16 32 32'"));
}

}  // namespace
}  // namespace tarvo
