#include "MCP/Tools/MCPTitleMatching.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

const std::vector<MCPTitledCandidate> surfaces{{"1", "Workspace Canvas", "canvas"},
                                               {"2", "workspace canvas two", "canvas"},
                                               {"3", "My Workspace", "canvas"},
                                               {"4", "Café  Plan", "session"},
                                               {"5", "The cafe plan", "canvas"}};

std::string ids(const MCPTitleResolution& resolution) {
    if (const auto* resolved = std::get_if<MCPTitleResolution::Resolved>(&resolution.match)) {
        return resolved->candidate.id;
    }
    std::string all = "?";
    if (const auto* ambiguous = std::get_if<MCPTitleResolution::Ambiguous>(&resolution.match)) {
        for (const auto& candidate : ambiguous->candidates) all += candidate.id;
    }
    return all;
}

TEST(MCPTitleMatchingTests, ATierIsAskedOnlyWhenTheOneBeforeFoundNothing) {
    const struct {
        const char* query;
        std::optional<std::string_view> type;
        const char* found;
    } cases[] = {
        {" WORKSPACE\u00a0 canvas ", std::nullopt, "1"},  // equal, though 2 begins with it
        {"workspace", std::nullopt, "?12"},               // 3 only contains it
        {"workspace canvas t", std::nullopt, "2"},
        {"canvas two", std::nullopt, "2"},
        {"cafe plan", std::nullopt, "4"},
        {"CAFÉ", "canvas", "5"},
        {"cafe plan", "bit", "?"},
        {"nothing", std::nullopt, "?"},
        {" \n", std::nullopt, "?"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ids(MCPTitleMatching::resolve(each.query, each.type, surfaces)), each.found) << each.query;
    }
    EXPECT_TRUE(MCPTitleMatching::matches("", "x"));
    EXPECT_TRUE(MCPTitleMatching::matches("É p", "Cafe\tPlan"));
    EXPECT_FALSE(MCPTitleMatching::matches("plans", "Plan"));
}

TEST(MCPTitleMatchingTests, AmbiguityListsEveryHit) {
    EXPECT_EQ(
        MCPTitleMatching::ambiguityMessage("work", {surfaces[0], surfaces[3]}),
        "\"work\" matches 2 surfaces: \"Workspace Canvas\" (canvas, id 1), \"Café  Plan\" (session, id 4). "
        "Ask the user which one they mean and then address it by id — do not pick one yourself, and do "
        "not create a new one.");
}

}  // namespace
}  // namespace tarvo
