#include "JSON/JSONValue.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "JSON/JSONMembers.hpp"

namespace tarvo {
namespace {

TEST(JSONValueTests, ParsesWholeDocumentsOnly) {
    EXPECT_FALSE(JSONValue::parse(""));
    EXPECT_EQ(JSONValue::parse(" 3 "), JSONValue(3));
    EXPECT_FALSE(JSONValue::parse("[1,]"));
    EXPECT_EQ(JSONValue::parse("true")->kind(), JSONKind::boolean);
    EXPECT_FALSE(JSONValue::parse(R"({"a":1,"b":{"c":1,"c":2}})"))
        << "a name given twice hides one of its values";
}

TEST(JSONValueTests, WritesSortedKeysInBothLayouts) {
    const JSONValue value(JSONObject{
        {"b", JSONArray{1, "x/y", JSONValue()}}, {"a", JSONObject{{"k", 0.5}}}, {"e", JSONObject{}}});
    EXPECT_EQ(value.serialized(), R"({"a":{"k":0.5},"b":[1,"x\/y",null],"e":{}})");
    EXPECT_EQ(value.serialized(true),
              "{\n  \"a\" : {\n    \"k\" : 0.5\n  },\n  \"b\" : [\n    1,\n    \"x\\/y\",\n    null\n  ],\n  "
              "\"e\" : {}\n}");
    EXPECT_EQ(JSONValue(JSONArray{std::numeric_limits<double>::infinity()}).serialized(), "null");
}

TEST(JSONValueTests, WritesWhatIsNotUTF8AsReplacementCharacters) {
    EXPECT_EQ(JSONValue("a\xC3(\xF0\x9F\x98z\xED\xA0\x80\x01\x7F").serialized(),
              "\"a\uFFFD(\uFFFDz\uFFFD\uFFFD\uFFFD\\u0001\x7F\"");
}

TEST(JSONValueTests, ComparesByValue) {
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue(), JSONValue(false));
    EXPECT_EQ(*JSONValue::parse(R"({"a":1,"b":[2]})"), *JSONValue::parse(R"({"b":[2.0],"a":1e0})"));
    EXPECT_NE(*JSONValue::parse(R"({"a":1})"), *JSONValue::parse(R"({"a":1,"b":null})"));
}

TEST(JSONValueTests, WholeNumbersAreAskedForExactlyOrCut) {
    EXPECT_EQ(JSONValue(-2.7).intValue(), -2);
    EXPECT_EQ(JSONValue(-2.7).asInt(), std::nullopt);
    EXPECT_EQ(JSONValue(3.0).asInt(), 3);
    EXPECT_EQ(JSONValue(1e300).asInt(), std::nullopt);
    EXPECT_EQ(JSONValue("3").asInt(), std::nullopt);
    EXPECT_DEATH((void)JSONValue(1e300).intValue(), "");
}

TEST(JSONValueTests, ObjectsSetFindAndErase) {
    JSONObject object{{"b", 1}, {"a", 2}, {"b", 3}};
    EXPECT_EQ(object.size(), 2U);
    EXPECT_EQ(*object.find("b"), JSONValue(3));
    EXPECT_TRUE(object.erase("a"));
    EXPECT_FALSE(object.erase("a"));
    EXPECT_EQ(object.find("a"), nullptr);
    EXPECT_EQ(JSONValue(object)["b"]->asInt(), 3);
    EXPECT_EQ(JSONValue(3)["b"], nullptr);
}

TEST(JSONMembersTests, SortingKeepsEveryDigitAndEveryString) {
    EXPECT_EQ(
        sortedJSON(
            R"( { "b" : [ 18446744073709551617 , 1.50 , "\u00e9\/" ] , "\u0061\"" : { "d" : 1 , "c" : {"z":0,"y":-0} } , "a" : [ ] } )"),
        R"({"a":[],"\u0061\"":{"c":{"y":-0,"z":0},"d":1},"b":[18446744073709551617,1.50,"\u00e9\/"]})");
    EXPECT_EQ(sortedJSON("[[{\"a\":1},{\"b\":[]}],\"\",null]"), "[[{\"a\":1},{\"b\":[]}],\"\",null]");
    EXPECT_EQ(sortedJSON(R"({"a":1,"\u0061":2})"), std::nullopt);
    EXPECT_EQ(sortedJSON(R"({"a":{"x":1,"x":2}})"), std::nullopt);
    EXPECT_EQ(sortedJSON(R"({"b":1,"a":2,"b":3})"), std::nullopt);
    EXPECT_EQ(sortedJSON("[1] x"), std::nullopt);
}

TEST(JSONMembersTests, OpensOneLevelAndWritesItBack) {
    auto members = JSONMembers::parse(R"({"b":{"y":1,"x":"\u0041"},"a":null})");
    ASSERT_TRUE(members);
    EXPECT_EQ(*members->find("b"), R"({"x":"\u0041","y":1})");
    members->set("aa", "[]");
    members->eraseKeysIf([](std::string_view key) { return key == "a"; });
    EXPECT_EQ(members->text(), R"({"aa":[],"b":{"x":"\u0041","y":1}})");
    EXPECT_FALSE(JSONMembers::parse("[]"));
    EXPECT_FALSE(JSONMembers::parse(R"({"a":1,"a":1})"));
    EXPECT_EQ(jsonStringText(R"("a\u0000b")"), std::string("a\0b", 3));
    EXPECT_EQ(jsonStringText("7"), std::nullopt);
}

}  // namespace
}  // namespace tarvo
