#include <gtest/gtest.h>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"

namespace tarvo {
namespace {

const UUID someID = *UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

std::string refusal(const Result<UUID, MCPToolOutcome>& result) {
    return result ? "" : *result.error().errorMessage();
}

TEST(MCPToolSchemaTests, EnumAndRequiredAppearOnlyWhenTheyHoldSomething) {
    const MCPToolInputSchema input{
        {{"mode", "string", "How.", {"fast", "slow"}}, {"count", "integer", "Many."}}, {"mode"}};
    EXPECT_EQ(JSONValue(input.jsonObject()).serialized(),
              R"({"properties":{"count":{"description":"Many.","type":"integer"},)"
              R"("mode":{"description":"How.","enum":["fast","slow"],"type":"string"}},)"
              R"("required":["mode"],"type":"object"})");
    EXPECT_EQ(JSONValue(MCPToolInputSchema{}.jsonObject()).serialized(),
              R"({"properties":{},"type":"object"})");
}

TEST(MCPScopeRefusalTests, AgentThenCapabilityThenWorkspace) {
    EXPECT_EQ(refusal(MCPScopeRefusal::resolve(nullptr, "t")), "Unknown agent.");
    MCPCallerIdentity caller;
    caller.capabilities.disabledSkillIDs = {"t"};
    EXPECT_EQ(refusal(MCPScopeRefusal::resolve(&caller, "t")),
              "The t capability is disabled for this agent.");
    EXPECT_EQ(MCPScopeRefusal::resolve(&caller, "u"), failure(MCPScopeRefusal::unresolvedWorkspace()));
    caller.workspaceID = someID;
    EXPECT_EQ(MCPScopeRefusal::resolve(&caller, "u"), someID);
    EXPECT_FALSE(MCPScopeRefusal::resolve(&caller, "t"));
    EXPECT_EQ(
        *MCPScopeRefusal::outOfScope("session", UUID{}, someID).errorMessage(),
        "This agent is scoped to workspace 0F8FAD5B-D9CB-469F-A165-70867728950E and may not read session "
        "00000000-0000-0000-0000-000000000000, which belongs to another workspace.");
}

TEST(MCPToolArgumentsTests, AWrongKindCountsAsAbsentAndAMalformedValueIsTold) {
    const JSONObject held{{"text", "  x \n"},   {"blank", " \u00a0\n"},
                          {"number", 1},        {"null", nullptr},
                          {"flag", false},      {"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                          {"day", "2026-01-02"}};
    const MCPToolArguments arguments(held);
    EXPECT_EQ(arguments.string("text"), "  x \n");
    EXPECT_EQ(arguments.text("text"), "x");
    EXPECT_EQ(arguments.text("blank"), std::nullopt);
    EXPECT_EQ(arguments.string("number"), std::nullopt);
    EXPECT_EQ(arguments.bool_("flag"), false);
    EXPECT_EQ(arguments.bool_("number"), std::nullopt);
    EXPECT_EQ(arguments.uuid("id"), someID);
    EXPECT_FALSE(arguments.hasMalformedUUID("missing"));
    EXPECT_FALSE(arguments.hasMalformedUUID("id"));
    for (const char* key : {"number", "null", "text"}) {
        EXPECT_TRUE(arguments.hasMalformedUUID(key)) << key;
        EXPECT_TRUE(arguments.hasMalformedDate(key)) << key;
    }
    EXPECT_EQ(MCPToolArguments::render(*arguments.date("day")), "2026-01-02T00:00:00Z");
}

TEST(MCPToolArgumentsTests, ReadsThreeFormsOfDatesAndWritesOne) {
    const std::pair<const char*, const char*> forms[] = {
        {"2026-01-02T03:04:05.9999Z", "2026-01-02T03:04:05Z"},
        {"2026-01-02T03:04:05+01:00", "2026-01-02T02:04:05Z"},
        {"2026-01-02", "2026-01-02T00:00:00Z"}};
    for (const auto& [text, rendered] : forms) {
        const auto date = MCPToolArguments::parseDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(MCPToolArguments::render(*date), rendered);
    }
    EXPECT_FALSE(MCPToolArguments::parseDate("02.01.2026"));
}

}  // namespace
}  // namespace tarvo
