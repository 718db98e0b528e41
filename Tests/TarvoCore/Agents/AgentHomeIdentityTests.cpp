#include "Agents/AgentHomeIdentity.hpp"

#include <gtest/gtest.h>

#include <random>

#include "Agents/AgentStorage.hpp"
#include "Text/Folding.hpp"
#include "Text/Graphemes.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using AgentHomeIdentity::clientSlug;
using AgentHomeIdentity::slug;
using AgentHomeIdentity::uniqueSlug;

TEST(AgentHomeIdentityTests, ASlugKeepsLettersAndDigitsAndReplacesTheRest) {
    const std::pair<std::string, std::string> cases[] = {{"Ada Lovelace!", "Ada_Lovelace"},
                                                         {" - ", "-"},
                                                         {"!?. _", "agent"},
                                                         {"", "agent"},
                                                         {".", "agent"},
                                                         {"..", "agent"},
                                                         {"...-..", "-"},
                                                         {"../../etc/passwd", "etc_passwd"},
                                                         {"a//b", "a__b"},
                                                         {std::string("a\0b", 3), "a_b"},
                                                         {"Zoë Ñandú", "Zoë_Ñandú"},
                                                         {"e\u0301te\u0301", "e\u0301te\u0301"},
                                                         {"हिन्दी 2", "हिन्दी_2"},
                                                         {"日本語", "日本語"},
                                                         {"🦊 fox", "fox"},
                                                         {"👩‍👩‍👧", "agent"},
                                                         {"\u202Eevil\u200F", "evil"},
                                                         {"a\u200Bb", "a_b"},
                                                         {"x\xFFy", "x_y"},
                                                         {std::string(70, 'n'), std::string(64, 'n')}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(slug(name), expected) << name;
}

TEST(AgentHomeIdentityTests, EverySlugIsOneSafeNameAndAlmostAlwaysItsOwn) {
    const std::vector<std::string> pieces = {"a",  "Z",      "9",      ".",      "_",    "-",  "/",    " ",
                                             "..", "\u00E9", "\u0301", "\u202E", "🦊", "\0", "\xFF", "語"};
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string name;
        const auto length = round == 0 ? 10'000 : random() % 90;
        for (std::size_t i = 0; i < length; ++i) name += pieces[random() % pieces.size()];
        const auto made = slug(name);
        ASSERT_FALSE(made.empty() || made == "." || made == "..") << name;
        ASSERT_EQ(made.find_first_of(std::string("/\0", 2)), std::string::npos) << name;
        ASSERT_TRUE(isValidUTF8(made));
        ASSERT_LE(characterCount(made), AgentHomeIdentity::maxSlugLength) << name;
        const bool wasCut = made.ends_with('.') || made.ends_with('_');
        ASSERT_TRUE(wasCut || AgentHomeIdentity::isCanonical(made)) << made;
        ASSERT_TRUE(AgentHomeIdentity::isCanonical(slug(made))) << made;

        std::set<std::string> taken;
        for (int n = 0; n < 12; ++n) {
            const auto unique = uniqueSlug(name, taken);
            ASSERT_LE(characterCount(unique), AgentHomeIdentity::maxSlugLength);
            ASSERT_TRUE(taken.insert(lowerCased(unique)).second) << unique;
        }
    }
    // What is cut behind a full stop is the one that is not.
    EXPECT_FALSE(AgentHomeIdentity::isCanonical(slug(std::string(63, 'a') + ".b")));
}

TEST(AgentHomeIdentityTests, ATakenSlugGetsANumberWithinTheLimit) {
    EXPECT_EQ(uniqueSlug("ADA", std::vector<std::string>{"Ada", "ada-2"}), "ADA-3");
    EXPECT_EQ(uniqueSlug("Ada", std::vector<std::string>{"Bob"}), "Ada");
    const std::string longest(64, 'N');
    EXPECT_EQ(uniqueSlug(longest, std::set<std::string>{lowerCased(longest)}), std::string(62, 'N') + "-2");
}

TEST(AgentHomeIdentityTests, AClientSlugIsPlainASCII) {
    const std::pair<std::string, std::string> cases[] = {{"Ada  Lovelace!", "ada-lovelace"},
                                                         {"--Zoë__2.0--", "zo-2-0"},
                                                         {"日本", "agent"},
                                                         {std::string(80, 'X'), std::string(64, 'x')}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(clientSlug(name), expected) << name;
}

TEST(AgentStorageTests, WhatIsAtItsLimitIsWithinIt) {
    const auto budget = AgentStorageBudget::default_();
    const AgentStorageUsage full{budget.maxMemoryBytes, budget.maxImportedBytes, 1ULL << 50, 1ULL << 50};
    EXPECT_TRUE(budget.violations(full).empty());
    EXPECT_EQ(full.totalBytes(), 20'971'520ULL + 1'073'741'824ULL + (1ULL << 51));
    using Violation = AgentStorageViolation;
    const AgentStorageUsage over{budget.maxMemoryBytes + 1, budget.maxImportedBytes + 1, 0, 0};
    EXPECT_EQ(budget.violations(over),
              (std::vector<Violation>{{Violation::Memory{20'971'521, 20'971'520}},
                                      {Violation::Imported{1'073'741'825, 1'073'741'824}}}));
}

}  // namespace
}  // namespace tarvo
