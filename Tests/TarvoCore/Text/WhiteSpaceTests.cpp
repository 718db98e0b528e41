#include "Text/WhiteSpace.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

TEST(WhiteSpaceTests, TheClassesHoldExactlyTheirCodePoints) {
    std::set<char32_t> white = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 9; c <= 13; ++c) white.insert(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c) white.insert(c);
    const std::set<char32_t> line = {10, 11, 12, 13, 133, 8232, 8233};
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(isWhiteSpace(c), white.count(c) == 1) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(isLineSeparator(c), line.count(c) == 1) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(isInlineSpace(c), white.count(c) == 1 && line.count(c) == 0)
            << static_cast<std::uint32_t>(c);
        ASSERT_EQ(isControl(c), c < 32 || (c >= 127 && c < 160)) << static_cast<std::uint32_t>(c);
    }
}

TEST(WhiteSpaceTests, TrimsAndSplitsAtWideSpacesAndKeepsWhatOnlyLooksLikeThem) {
    const std::string ideographic = "\xE3\x80\x80";
    const std::string noBreak = "\xC2\xA0";
    const std::string zeroWidth = "\xE2\x80\x8B";
    const std::string nextLine = "\xC2\x85";
    EXPECT_EQ(trimmed(ideographic + " \r\na b" + nextLine + noBreak), "a b");
    EXPECT_EQ(trimmedOfInlineSpace(noBreak + "\t\na\r " + ideographic), "\na\r");
    EXPECT_EQ(trimmed(zeroWidth + " "), zeroWidth);
    // Bytes that end a wide space are none of their own, and an incomplete one is not white.
    EXPECT_EQ(trimmed(std::string("x\x80\xA0 ")), "x\x80\xA0");
    EXPECT_EQ(trimmed(" \xE3\x80"), "\xE3\x80");
    EXPECT_EQ(trimmed(std::string("\0 ", 2)), std::string(1, '\0'));

    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(ideographic + "\t" + nextLine));
    EXPECT_FALSE(isBlank(" " + zeroWidth));
    EXPECT_FALSE(isBlank("\x85"));

    const std::vector<std::string_view> words = {"a", "b\xC3\xA9", "\xFF"};
    EXPECT_EQ(splitAtWhiteSpace("  a" + noBreak + "\n b\xC3\xA9\t\xFF" + ideographic), words);
    EXPECT_TRUE(splitAtWhiteSpace(" \n ").empty());
    EXPECT_TRUE(splitAtWhiteSpace("").empty());
}

}  // namespace
}  // namespace tarvo
