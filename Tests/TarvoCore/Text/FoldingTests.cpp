#include "Text/Folding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "CodePoints.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

TEST(FoldingTests, EachOperationGoesAsFarAsItSays) {
    const struct {
        const char32_t* text;
        const char32_t* lower;
        const char32_t* caseFold;
        const char32_t* bothFolded;
    } cases[] = {{U"Hello-42_Z[", U"hello-42_z[", U"hello-42_z[", U"hello-42_z["},
                 {U"\u00C9t\u00E9", U"\u00E9t\u00E9", U"\u00E9t\u00E9", U"ete"},
                 {U"E\u0301\u0323", U"e\u0301\u0323", U"e\u0301\u0323", U"e"},
                 {U"Stra\u00DFe", U"stra\u00DFe", U"strasse", U"strasse"},
                 {U"\u1E9E", U"\u00DF", U"ss", U"ss"},
                 {U"\u0130", U"i\u0307", U"i\u0307", U"i"},
                 {U"\u0131", U"\u0131", U"\u0131", U"\u0131"},
                 {U"\u03A3\u03C2", U"\u03C3\u03C2", U"\u03C3\u03C3", U"\u03C3\u03C3"},
                 {U"\u1F88", U"\u1F80", U"\u1F00\u03B9", U"\u03B1"},
                 {U"\uFB01", U"\uFB01", U"fi", U"fi"},
                 {U"\u212A", U"k", U"k", U"k"},
                 {U"\u00D8", U"\u00F8", U"\u00F8", U"\u00F8"},
                 {U"\uD55C\uAE00", U"\uD55C\uAE00", U"\uD55C\uAE00", U"\uD55C\uAE00"},
                 {U"\u1112\u1161\u11AB", U"\u1112\u1161\u11AB", U"\u1112\u1161\u11AB", U"\uD55C"},
                 {U"\U00010400", U"\U00010428", U"\U00010428", U"\U00010428"},
                 // A spacing mark (Mc) stays, a nonspacing one (Mn) goes.
                 {U"\u0915\u093E\u0902", U"\u0915\u093E\u0902", U"\u0915\u093E\u0902", U"\u0915\u093E"}};
    for (const auto& each : cases) {
        const auto text = utf8(each.text);
        EXPECT_EQ(lowerCased(text), utf8(each.lower)) << text;
        EXPECT_EQ(caseFolded(text), utf8(each.caseFold)) << text;
        EXPECT_EQ(foldedCaseAndDiacritics(text), utf8(each.bothFolded)) << text;
    }
}

TEST(FoldingTests, FoldingTwiceChangesNothingMore) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0xD800) c = 0xE000;
        if (c == 0x20000) c = 0xE0000;  // Ideographs and unassigned planes.
        std::string text = "a";
        appendCodePoint(text, c);
        const auto folded = caseFolded(text);
        ASSERT_EQ(caseFolded(folded), folded) << static_cast<std::uint32_t>(c);
        const auto bare = foldedCaseAndDiacritics(text);
        ASSERT_EQ(foldedCaseAndDiacritics(bare), bare) << static_cast<std::uint32_t>(c);
        ASSERT_TRUE(isValidUTF8(bare));
    }
}

TEST(FoldingTests, HostileTextIsRepairedAndTakesLinearTime) {
    EXPECT_EQ(foldedCaseAndDiacritics("\xC3\x89\xFF"), "e\xEF\xBF\xBD");
    EXPECT_EQ(lowerCased("A\xED\xA0\x80"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(caseFolded(std::string("A\0B\xC3", 4)), std::string("a\0b\xEF\xBF\xBD", 6));
    // Marks out of canonical order: nonspacing ones, and spacing ones that stay.
    std::string nonspacing = "e";
    std::string spacing = "e";
    for (int i = 0; i < 100'000; ++i) {
        nonspacing += utf8(U"\u0301\u0323");
        spacing += utf8(U"\U0001D16D\u302E");
    }
    EXPECT_EQ(foldedCaseAndDiacritics(nonspacing), "e");
    const auto ordered = foldedCaseAndDiacritics(spacing);
    EXPECT_EQ(ordered.size(), spacing.size());
    EXPECT_EQ(ordered.substr(0, 4), utf8(U"e\u302E"));
}

}  // namespace
}  // namespace tarvo
