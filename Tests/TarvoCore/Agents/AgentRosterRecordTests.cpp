#include "Agents/AgentRosterRecord.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

constexpr std::string_view id = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TEST(AgentRosterRecordTests, OnlyIdentityIsNeeded) {
    const auto read =
        decodeJSON<AgentRosterRecord>(R"({"name":"Ada","id":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->persona.role, "General-purpose agent");
    EXPECT_EQ(read->createdAt.unixSeconds(), 0);
    EXPECT_EQ(read->autonomyMode, AgentAutonomyMode::approval);

    const std::string identity = R"("id":")" + std::string(id) + R"(","name":"Ada")";
    for (const std::string member :
         {R"("autonomyMode":"wild")", R"("persona":"x")", R"("meshCapabilities":[1])",
          R"("createdAt":"2001")", R"("workspaceID":"x")", R"("avatar":{"kind":"emoji"})",
          R"("avatar":{"value":"x"})"}) {
        EXPECT_FALSE(decodeJSON<AgentRosterRecord>("{" + identity + "," + member + "}")) << member;
    }
    EXPECT_FALSE(decodeJSON<AgentRosterRecord>(R"({"name":"Ada"})"));
    EXPECT_FALSE(decodeJSON<AgentRosterState>(R"({"agents":[]})"));
}

TEST(AgentRosterRecordTests, TheStoredFormKeepsListsAndLeavesOutWhatIsAbsent) {
    AgentRosterRecord agent;
    agent.id = *UUID::parse(id);
    agent.name = "Ada/1";
    agent.createdAt = {700000000.25};
    agent.avatar.picture = AgentAvatarRecord::Emoji{"🦊"};
    agent.contextTags = {"ui"};
    const AgentRosterState state{.agents = {agent}};
    EXPECT_EQ(encodeJSON(state, storedJSON), R"({
  "agents" : [
    {
      "autonomyMode" : "approval",
      "avatar" : {
        "kind" : "emoji",
        "value" : "🦊"
      },
      "contextTags" : [
        "ui"
      ],
      "createdAt" : 700000000.25,
      "id" : "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "kind" : "ai",
      "linkedSkillNames" : [],
      "meshCapabilities" : [],
      "name" : "Ada\/1",
      "persona" : {
        "focus" : "whatever the task needs",
        "role" : "General-purpose agent",
        "style" : "Adaptive and concise.",
        "tools" : "shell, git, curl"
      }
    }
  ],
  "version" : 1
})");
    EXPECT_EQ(decodeJSON<AgentRosterState>(encodeJSON(state)), state);
    agent.avatar = {};
    EXPECT_NE(encodeJSON(agent).find(R"("avatar":{"kind":"none"})"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
