#include "Agents/A2ACapabilityOverrides.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(A2ACapabilityOverridesTests, StoredOldNamesKeepTheirEffect) {
    const auto read = decodeJSON<A2ACapabilityOverrides>(R"({"disabledSkillIDs":["z","bit_create","a"]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->disabledSkillIDs, (std::vector<std::string>{"z", "bit_page_create", "a"}));
    EXPECT_FALSE(read->isSkillEnabled("bit_page_create"));
    EXPECT_EQ(
        encodeJSON(*read),
        R"({"disabledSkillIDs":["z","bit_page_create","a"],"pushNotifications":false,"streaming":false})");
    EXPECT_TRUE(decodeJSON<A2ACapabilityOverrides>("{}")->isDerived());
}

TEST(A2ACapabilityOverridesTests, EditingSortsAndSwitchesBack) {
    const A2ACapabilityOverrides stored{.disabledSkillIDs = {"z", "b"}};
    const auto edited = stored.settingSkill("a", false).settingSkill("a", false);
    EXPECT_EQ(edited.disabledSkillIDs, (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(edited.enabledSkills({"y", "z", "a", "x"}), (std::vector<std::string>{"y", "x"}));
    EXPECT_FALSE(edited.isDerived());
    EXPECT_TRUE(edited.settingSkill("z", true).settingSkill("a", true).settingSkill("b", true).isDerived());
}

TEST(MCPToolNameHistoryTests, AnEntryUnderTheCurrentNameWins) {
    using Map = std::map<std::string, int>;
    EXPECT_EQ(MCPToolNameHistory::migrate(Map{{"bit_create", 1}, {"x", 2}}),
              (Map{{"bit_page_create", 1}, {"x", 2}}));
    EXPECT_EQ(MCPToolNameHistory::migrate(Map{{"bit_create", 1}, {"bit_page_create", 3}}),
              (Map{{"bit_page_create", 3}}));
    EXPECT_EQ(MCPToolNameHistory::migrate(Map{{"x", 2}}), (Map{{"x", 2}}));
}

}  // namespace
}  // namespace tarvo
