#include "Canvas/CanvasDocument.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

CanvasElement box(std::string id, double x, double y, double width, double height) {
    CanvasElement element;
    element.id = std::move(id);
    element.type = "rectangle";
    element.x = x;
    element.y = y;
    element.width = width;
    element.height = height;
    return element;
}

CanvasElement label(std::string id, std::string text) {
    auto element = box(std::move(id), 0, 0, 1, 1);
    element.type = "text";
    element.text = std::move(text);
    return element;
}

CanvasElement tombstone(CanvasElement element) {
    element.isDeleted = true;
    return element;
}

std::string ids(const std::vector<const CanvasElement*>& elements) {
    std::string joined;
    for (const auto* element : elements) joined += element->id;
    return joined;
}

TEST(CanvasDocumentTests, WhatIsNotKnownIsKept) {
    const std::string text =
        R"({"appState":{"gridSize":null,"viewBackgroundColor":"#fff"},"elements":[],"files":{"f":{"dataURL":)"
        R"("data:image\/png;base64,AA=="}},"later":[1],"source":"https:\/\/elsewhere","type":"excalidraw",)"
        R"("version":2})";
    const auto document = CanvasDocument::decode(text);
    ASSERT_TRUE(document) << document.error().message();
    EXPECT_EQ(document->encoded(), text);
    EXPECT_EQ(CanvasDocument{}.encoded(),
              R"({"appState":{},"elements":[],"files":{},"source":"https:\/\/tarvo.app",)"
              R"("type":"excalidraw","version":2})");
}

TEST(CanvasDocumentTests, OtherDocumentsAreToldApart) {
    const auto refusal = [](std::string_view text) { return CanvasDocument::decode(text).error().message(); };
    EXPECT_EQ(refusal(R"({"type":"excalidrawlib","elements":[]})"),
              "not an Excalidraw file: its type is \"excalidrawlib\"");
    EXPECT_EQ(refusal("{}"), "not an Excalidraw file: its type is \"\"");
    EXPECT_EQ(refusal(R"({"type":"excalidraw","elements":[{"id":"a","type":"x"},{"id":"b"}]})"),
              "elements[1]: canvas element `b` is missing a string `type`");
    EXPECT_EQ(refusal(R"({"type":"excalidraw"} x)"), "something follows the value at byte 22");
    EXPECT_EQ(CanvasDocument::decode("{}").error(),
              CanvasDocumentError{CanvasDocumentError::NotAnExcalidrawFile{""}});
}

TEST(CanvasDocumentTests, ANumberWithoutJSONFormIsNotWritten) {
    CanvasDocument document;
    document.elements = {box("a", std::numeric_limits<double>::infinity(), 0, 1, 1)};
    EXPECT_EQ(document.encoded(), std::nullopt);
}

TEST(CanvasDocumentTests, QueriesSeeTheLiveElementsAlone) {
    CanvasDocument document;
    document.elements = {box("a", 0, 0, 10, 10), tombstone(box("b", -99, 0, 1, 1)), box("c", 30, 20, -10, -5),
                         label("d", "Straße Café"), tombstone(label("e", "strasse"))};
    document.elements.edit(0).locked = true;
    document.elements.edit(2).frameID = "f";
    EXPECT_EQ(ids(document.liveElements()), "acd");
    EXPECT_EQ(document.element("b")->x, -99);
    EXPECT_EQ(document.element("z"), nullptr);
    EXPECT_EQ(document.contentBounds(), (CanvasRect{0, 0, 30, 20}));
    EXPECT_EQ(CanvasDocument{}.contentBounds(), std::nullopt);
    EXPECT_EQ(ids(document.elementsIn({10, 10, 20, 20})), "ac") << "touching edges and corners count";
    EXPECT_EQ(ids(document.elementsIn({-200, -1, -50, 5})), "");
    EXPECT_EQ(ids(document.elementsMatching({})), "acd");
    EXPECT_EQ(ids(document.elementsMatching({"rectangle", {}, {}, false})), "ac");
    EXPECT_EQ(ids(document.elementsMatching({{}, "f", {}, false})), "c");
    EXPECT_EQ(ids(document.elementsMatching({{}, {}, "STRASSE CAFE", false})), "d");
    EXPECT_EQ(ids(document.elementsMatching({"rectangle", {}, {}, true})), "a");
}

TEST(CanvasDocumentTests, SummariesCountAndCutTheirLabels) {
    CanvasDocument document;
    const std::string long120(120, 'x');
    document.elements = {box("a", 1, 2, 3, 4),      label("b", long120),           label("c", " \n"),
                         label("d", long120 + "y"), tombstone(label("e", "gone")), label("f", "last")};
    const auto summary = document.summary(2);
    EXPECT_EQ(summary.elementCount, 5);
    EXPECT_EQ(summary.deletedCount, 1);
    EXPECT_EQ(summary.countsByType, (std::map<std::string, std::int64_t>{{"rectangle", 1}, {"text", 4}}));
    EXPECT_EQ(summary.bounds, (CanvasRect{0, 0, 4, 6}));
    EXPECT_EQ(summary.labels, (std::vector<std::string>{long120, long120}));
    EXPECT_TRUE(summary.truncatedLabels);
    EXPECT_TRUE(summary.shortenedLabels);
    EXPECT_FALSE(document.summary(3).truncatedLabels);
    EXPECT_EQ(CanvasDocument{}.summary(5), CanvasSummary{});
}

TEST(CanvasDocumentTests, LabelsAreCutBetweenCharactersToTheirBytes) {
    const std::string family = "👨‍👩‍👧";
    ASSERT_EQ(family.size(), 18U);
    CanvasDocument document;
    std::string families;
    for (int i = 0; i < 20; ++i) families += family;
    document.elements = {label("a", families)};
    const auto summary = document.summary(1);
    EXPECT_EQ(summary.labels[0].size(), 13 * family.size()) << "the fourteenth would pass 240 bytes";
    EXPECT_TRUE(summary.shortenedLabels);
}

}  // namespace
}  // namespace tarvo
