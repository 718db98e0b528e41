#include "Agents/Frontmatter.hpp"

#include <gtest/gtest.h>

#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Items = std::vector<std::string>;
using Entries = std::map<std::string, std::string>;

FrontmatterFields fields(std::string_view lines) {
    static std::string text;
    text = "---\n" + std::string(lines) + "\n---\nbody";
    const auto parsed = Frontmatter::parse(text);
    EXPECT_EQ(parsed.body, "body") << lines;
    return parsed.fields;
}

TEST(FrontmatterTests, ATextWithoutAWholeHeaderIsAllBody) {
    for (const std::string_view text :
         {"", "---", "---\nname: x\n", "name: x\n---\n", "----\nname: x\n---\n", "\n---\nname: x\n---\n",
          "---\r\nname: x\r\n---\r\nbody\r\n", "\xEF\xBB\xBF---\nname: x\n---\n"}) {
        const auto parsed = Frontmatter::parse(text);
        EXPECT_EQ(parsed.body, text);
        EXPECT_EQ(parsed.fields, FrontmatterFields()) << text;
    }
}

TEST(FrontmatterTests, TheBodyIsAllBehindTheClosingLineToTheByte) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"---\na: b\n---", ""},
        {"---\na: b\n---\n", ""},
        {"---\na: b\n---\n\n x \r\n---\n", "\n x \r\n---\n"},
        {" ---\t\na: b\n\xE3\x80\x80---\xC2\xA0\nx", "x"},
    };
    for (const auto& [text, body] : cases) {
        const auto parsed = Frontmatter::parse(text);
        EXPECT_EQ(parsed.body, body) << text;
        EXPECT_EQ(parsed.fields.scalar("a"), "b") << text;
    }
}

TEST(FrontmatterTests, AScalarIsTheRestOfItsLine) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"k: v", "v"},
        {"k:v", "v"},
        {"\xC2\xA0k \t:\xE3\x80\x80 v \xC2\xA0", "v"},
        {"k: \"x: y\"", "x: y"},
        {"k: 'x\"'", "x\""},
        {"k: \"x'", "\"x'"},
        {"k: \"", "\""},
        {"k: \"\"", std::nullopt},
        {"k: a \\n # no comment", "a \\n # no comment"},
        {"k: [a", "[a"},
        {"k: |\n  lost\n  lost: too", "|"},
        {"k: first\nk: second", "second"},
        {"k: v\r", "v\r"},
        {"#k: v", std::nullopt},
        {" k: v", std::nullopt},
        {"\tk: v", std::nullopt},
        {": v", std::nullopt},
        {"k", std::nullopt},
        {"K: v", std::nullopt},
        {"k:\n  - v", std::nullopt},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(fields(line).scalar("k"), value) << line;
}

TEST(FrontmatterTests, ListsStandOnOneLineOrInABlock) {
    const std::pair<std::string_view, Items> cases[] = {
        {"k: [a, 'b' ,\"c\"]", {"a", "b", "c"}},
        {"k: [ , '', \"\", a]", {"a"}},
        {"k: ['a, b']", {"'a", "b'"}},
        {"k: []", {}},
        {"k: a, b", {"a, b"}},
        {"k: ''", {}},
        {"k:\n  - a\n\t-  'b' \n  - ''\n  -\n  -c\n  - d: e", {"a", "b", "", "d: e"}},
        {"k:\n  - a\n \n  # no\n  - b\n\n  - lost", {"a", "b"}},
        {"k:\n  - a\nother: x\n  - lost", {"a"}},
        {"k:\n  - a\n\xC2\xA0 - lost", {"a"}},
        {"k:\n  a: b", {}},
        {"other: x", {}},
    };
    for (const auto& [lines, items] : cases) EXPECT_EQ(fields(lines).list("k"), items) << lines;
}

TEST(FrontmatterTests, AnEmptyBlockIsAFieldAllTheSame) {
    EXPECT_TRUE(fields("k:\n").contains("k"));
    EXPECT_TRUE(fields("k:").contains("k"));
    EXPECT_EQ(fields("k:\n\nl: x").scalar("l"), "x");
    EXPECT_EQ(fields("k:\nl: x").scalar("l"), "x") << "the line that ends a block is read again";
    EXPECT_FALSE(fields(":\n  a: b").contains(""));
}

TEST(FrontmatterTests, MapsTakeTheirEntriesAndDropListItems) {
    const std::pair<std::string_view, Entries> cases[] = {
        {"k:\n  - lost\n  a: 'b: c'\n  nothing\n  : x\n  d:\n  a: last", {{"a", "last"}, {"d", ""}}},
        {"k:\n  - lost", {}},
        {"k: v", {}},
        {"k:\n  a:\n    b: c", {{"a", ""}, {"b", "c"}}},
    };
    for (const auto& [lines, entries] : cases) EXPECT_EQ(fields(lines).stringMap("k"), entries) << lines;
}

TEST(FrontmatterTests, TokensSplitAScalarAndLeaveAListAlone) {
    const auto comma = [](char32_t c) { return c == U','; };
    EXPECT_EQ(fields("k: , a,b c ,,").tokens("k", comma), (Items{"a", "b c"}));
    EXPECT_EQ(fields("k: a\xE3\x80\x80 b\tc,d").tokens("k", isInlineSpace), (Items{"a", "b", "c,d"}));
    EXPECT_EQ(fields("k:\n  - a, b\n  - ''").tokens("k", comma), (Items{"a, b", ""}));
    EXPECT_EQ(fields("k:\n  a: b").tokens("k", comma), Items{});
    EXPECT_EQ(fields("x: y").tokens("k", comma), Items{});
}

}  // namespace
}  // namespace tarvo
