#include "Text/Graphemes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "CodePoints.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

TEST(GraphemesTests, CountsWhatAReaderTakesForOneCharacter) {
    const struct {
        const char* what;
        std::u32string text;
        std::size_t count;
    } cases[] = {{"nothing", U"", 0},
                 {"ASCII", U"abc", 3},
                 {"CR LF", U"a\r\nb\r\n", 4},
                 {"LF CR", U"\n\r", 2},
                 {"CR, CR LF", U"\r\r\n", 2},
                 {"mark after a letter", U"e\u0301x", 2},
                 {"mark after a line's end", U"\r\n\u0301", 2},
                 {"mark alone", U"\u0301", 1},
                 {"family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1},
                 {"skin tone", U"\U0001F44D\U0001F3FD!", 2},
                 {"rainbow flag", U"\U0001F3F3\uFE0F\u200D\U0001F308", 1},
                 {"keycap", U"1\uFE0F\u20E3", 1},
                 {"joiner between letters", U"a\u200Db", 2},
                 {"two flags", U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
                 {"odd regional indicators", U"\U0001F1E9\U0001F1EA\U0001F1EB", 2},
                 {"flags apart", U"\U0001F1E9\U0001F1EAa\U0001F1EB\U0001F1F7", 3},
                 {"Hangul jamo", U"\u1112\u1161\u11AB\u1100\u1173\u11AF", 2},
                 {"Hangul syllable and tail", U"\uD55C\uAC00\u11A8", 2},
                 {"Devanagari with spacing mark", U"\u0915\u093E", 1},
                 {"tag sequence", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", 1},
                 {"NUL", std::u32string(U"a\0b", 3), 3}};
    for (const auto& each : cases) {
        const auto text = utf8(each.text);
        EXPECT_EQ(characterCount(text), each.count) << each.what;
        EXPECT_EQ(prefixOfCharacters(text, each.count), text) << each.what;
        for (std::size_t limit = 0; limit < each.count + 2; ++limit) {
            EXPECT_EQ(hasMoreCharactersThan(text, limit), each.count > limit) << each.what;
            // Any front part holds the characters it was asked for, and the rest holds the others.
            const auto front = prefixOfCharacters(text, limit);
            EXPECT_EQ(characterCount(front), std::min(limit, each.count)) << each.what;
            EXPECT_EQ(characterCount(text.substr(front.size())), each.count - std::min(limit, each.count));
        }
    }
}

TEST(GraphemesTests, BrokenBytesCountAsReplacementCharacters) {
    EXPECT_EQ(characterCount("\xFF\xFE"), 2U);
    EXPECT_EQ(characterCount("a\xF0\x9F\x98"), 2U);
    EXPECT_EQ(characterCount("\xED\xA0\x80"), 3U);
    EXPECT_EQ(prefixOfCharacters("a\xF0\x9F\x98z", 2), "a\xF0\x9F\x98");
}

TEST(GraphemesTests, MarksStackedWithoutEndCountAsFurtherCharacters) {
    std::string text = "e";
    for (int i = 1; i < 32; ++i) text += "\xCC\x81";
    EXPECT_EQ(characterCount(text + "x"), 2U);
    EXPECT_FALSE(hasMoreCharactersThan(text, 1));
    EXPECT_EQ(prefixOfCharacters(text + "x", 1), text);

    auto tower = text;
    for (int i = 0; i < 100'000; ++i) tower += "\xCC\x81";
    EXPECT_EQ(characterCount(tower), 1U + 100'000 / 32);
    EXPECT_TRUE(hasMoreCharactersThan(tower, 200));
    EXPECT_EQ(prefixOfCharacters(tower, 1), text);
}

}  // namespace
}  // namespace tarvo
