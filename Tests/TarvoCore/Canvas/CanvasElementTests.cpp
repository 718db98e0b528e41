#include "Canvas/CanvasElement.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasEngine.hpp"

namespace tarvo {
namespace {

CanvasElement decoded(std::string_view text) {
    auto element = decodeJSON<CanvasElement>(text);
    EXPECT_TRUE(element) << element.error().message();
    return element.value_or(CanvasElement{});
}

TEST(CanvasElementTests, MissingMembersAreWrittenWithTheirDefaults) {
    EXPECT_EQ(
        encodeJSON(decoded(R"({"id":"a","type":"rectangle"})")),
        R"({"angle":0,"backgroundColor":"transparent","boundElements":[],"fillStyle":"solid","frameId":null,)"
        R"("groupIds":[],"height":0,"id":"a","isDeleted":false,"link":null,"locked":false,"opacity":100,)"
        R"("roughness":1,"seed":0,"strokeColor":"#1e1e1e","strokeStyle":"solid","strokeWidth":2,)"
        R"("type":"rectangle","updated":0,"version":0,"versionNonce":0,"width":0,"x":0,"y":0})");
}

TEST(CanvasElementTests, UnknownMembersComeBackAmongTheKnown) {
    const std::string text =
        R"({"angle":0.5,"backgroundColor":"#fff","boundElements":[{"id":"b","type":"arrow"}],)"
        R"("containerId":null,"fillStyle":"hachure","frameId":"f","groupIds":["g","h"],"height":4,"id":"a",)"
        R"("index":"a0","isDeleted":true,"link":"https://x/y","locked":true,"opacity":40,)"
        R"("points":[[0,0],[1.5,-2]],"roughness":2,"roundness":{"type":3},"seed":9,"strokeColor":"#000",)"
        R"("strokeStyle":"dashed","strokeWidth":1,"text":"é","type":"arrow","updated":1700000000000,)"
        R"("version":3,"versionNonce":7,"width":3,"x":-1.25,"y":2})";
    const auto element = decoded(text);
    EXPECT_EQ(element.extra.size(), 4U);
    EXPECT_EQ(encodeJSON(element), text);
    EXPECT_EQ(JSONValue(element.jsonObject()), *JSONValue::parse(text));
    EXPECT_EQ(decodeJSONValue<CanvasElement>(JSONValue(element.jsonObject())), element);
}

TEST(CanvasElementTests, KnownMembersOfAnotherKindCountAsMissing) {
    const auto element = decoded(
        R"({"type":"text","x":"left","opacity":null,"strokeColor":7,"groupIds":["g",1,null,"h"],)"
        R"("boundElements":[{"id":"b"},5,{"type":"text","id":"c","later":[]},{"id":1,"type":"x"}],)"
        R"("frameId":3,"link":{},"isDeleted":"yes","seed":1.9,"version":-2.5,"updated":1e300,"text":[],)"
        R"("id":"a"})");
    CanvasElement expected;
    expected.id = "a";
    expected.type = "text";
    expected.groupIDs = {"g", "h"};
    expected.boundElements = {{"c", "text"}};
    expected.seed = 1;
    expected.version = -2;
    EXPECT_EQ(element, expected);
    EXPECT_EQ(decoded(R"({"id":"a","type":"text","boundElements":null})").boundElements.size(), 0U);
}

TEST(CanvasElementTests, AnElementWithoutIdentityIsRefusedInItsOwnWords) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[1]", "canvas element must be a JSON object"},
        {"null", "canvas element must be a JSON object"},
        {R"({"type":"text"})", "canvas element is missing a string `id`"},
        {R"({"id":7,"type":"text"})", "canvas element is missing a string `id`"},
        {R"({"id":"a"})", "canvas element `a` is missing a string `type`"},
        {R"({"type":null,"id":"a"})", "canvas element `a` is missing a string `type`"},
        {R"({"id":"a","x":1,"x":2})", "x: member name given twice"},
        {"", "the text ends too early at byte 0"},
    };
    for (const auto& [text, message] : cases) {
        const auto element = decodeJSON<CanvasElement>(text);
        ASSERT_FALSE(element) << text;
        EXPECT_EQ(element.error().message(), message);
    }
    EXPECT_EQ(decodeJSONValue<CanvasElement>(JSONValue("a")).error().message(),
              "canvas element must be a JSON object");
}

TEST(CanvasElementTests, ChangesAreStampedByRevision) {
    CanvasElement element;
    element.id = "a";
    element.version = 4;
    const auto second = CanvasEngine::touch(element, 2, {1000});
    EXPECT_EQ(second.version, 5);
    EXPECT_EQ(second.versionNonce, 1127923158);
    EXPECT_EQ(second.updated, Milliseconds{1000});
    for (std::int64_t revision = 1; revision < 500; ++revision) {
        const auto nonce = CanvasEngine::touch(element, revision, {}).versionNonce;
        EXPECT_GE(nonce, 0);
        EXPECT_LT(nonce, 2147483647);
        EXPECT_NE(nonce, CanvasEngine::touch(element, revision + 1, {}).versionNonce);
    }
}

}  // namespace
}  // namespace tarvo
