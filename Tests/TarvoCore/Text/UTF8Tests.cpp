#include "Text/UTF8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvo {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

std::string times(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

/// Texts of the bytes that decide how UTF-8 is read, so that every kind of damage comes about.
std::string randomBytes(std::mt19937& random) {
    static const std::string choice(
        "\x00 aZ\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE2\xED\xEF\xF0\xF1\xF4\xF5\xFF", 24);
    std::string bytes;
    for (auto length = random() % 12; length > 0; --length) bytes += choice[random() % choice.size()];
    return bytes;
}

TEST(UTF8Tests, BrokenStretchesAreReplacedAsTheStandardShows) {
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        // The four tables of the Unicode Standard's section 3.9, and what stands next to them.
        {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", times(replacement, 8) + "A"},
        {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", times(replacement, 8) + "A"},
        {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", times(replacement, 5) + "A" + times(replacement, 2) + "B"},
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", times(replacement, 4) + "A"},
        {"\xF8\x88\x80\x80\x80", times(replacement, 5)},
        {"\x80", replacement},
        {"a\xC3", "a" + replacement}};
    for (const auto& each : cases) {
        EXPECT_EQ(repaired(each.bytes), each.expected);
        EXPECT_FALSE(isValidUTF8(each.bytes));
        EXPECT_TRUE(isValidUTF8(each.expected));
    }
}

TEST(UTF8Tests, EveryCodePointSurvivesAndNoTruncatedOneIsValid) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0xD800) c = 0xE000;
        std::string text;
        appendCodePoint(text, c);
        const DecodedCodePoint expected{c, static_cast<std::uint8_t>(text.size()), true};
        ASSERT_EQ(firstCodePoint(text), expected) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(lastCodePoint("x" + text), expected) << static_cast<std::uint32_t>(c);
        for (std::size_t length = 1; length < text.size(); ++length) {
            ASSERT_EQ(repaired(text.substr(0, length)), replacement) << static_cast<std::uint32_t>(c);
        }
    }
    for (const char32_t none :
         {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0x7FFFFFFF}}) {
        std::string text;
        appendCodePoint(text, none);
        EXPECT_EQ(text, replacement);
    }
}

TEST(UTF8Tests, BackwardsAndForwardsTakeTheSameSteps) {
    std::mt19937 random(7);
    for (int round = 0; round < 20'000; ++round) {
        const std::string bytes = randomBytes(random);
        std::vector<DecodedCodePoint> forwards;
        for (std::string_view rest = bytes; !rest.empty(); rest.remove_prefix(forwards.back().length)) {
            forwards.push_back(firstCodePoint(rest));
        }
        std::vector<DecodedCodePoint> backwards;
        for (std::string_view rest = bytes; !rest.empty(); rest.remove_suffix(backwards.back().length)) {
            backwards.push_back(lastCodePoint(rest));
        }
        ASSERT_TRUE(std::equal(forwards.begin(), forwards.end(), backwards.rbegin(), backwards.rend()));

        std::u32string looped;
        for (const char32_t c : CodePoints(bytes)) looped += c;
        ASSERT_EQ(looped.size(), forwards.size());
        ASSERT_TRUE(isValidUTF8(repaired(bytes)));
        ASSERT_EQ(repaired(bytes) == bytes, isValidUTF8(bytes));
    }
}

TEST(UTF8Tests, ValidityIsSeenAtEveryPlaceOfAWord) {
    for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 'x');
        text[at] = '\x80';
        EXPECT_FALSE(isValidUTF8(text)) << at;
        EXPECT_EQ(asciiPrefixLength(text), at);
    }
    EXPECT_TRUE(isASCII(std::string(40, '\x7F')));
}

TEST(UTF8Tests, ACutNeverSplitsACodePoint) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
    for (std::size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(cutToBytes(text, n).size(), expected[n]) << n;
    // Of broken text at most one part is held back, never a long run of stray bytes.
    EXPECT_EQ(cutToBytes(std::string(1000, '\x80'), 500).size(), 500U);
    EXPECT_EQ(cutToBytes("", 0), "");
}

}  // namespace
}  // namespace tarvo
