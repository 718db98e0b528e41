#include "Agents/AIProvider.hpp"

#include <gtest/gtest.h>

#include <set>

#include "Agents/AgentProviderResolution.hpp"

namespace tarvo {
namespace {

TEST(AIProviderTests, EveryProgramCanBeStartedAndEveryAddressIsSafe) {
    for (const auto& provider : AIProvider::registry()) {
        EXPECT_EQ(AIProvider::provider(provider.id), &provider);
        // An entry without a program stands for a convention.
        EXPECT_EQ(provider.launchCommand.has_value(), !provider.binaryNames.empty()) << provider.id;
        EXPECT_EQ(provider.installCommand.has_value(), !provider.binaryNames.empty()) << provider.id;
        EXPECT_EQ(provider.launchCommand.value_or(""),
                  provider.binaryNames.empty() ? "" : provider.binaryNames.front());
        EXPECT_TRUE(provider.docsURL.value_or("https://").starts_with("https://")) << provider.id;
        EXPECT_EQ(provider.installCommand.value_or("").find("http://"), std::string_view::npos);
    }
    EXPECT_EQ(AIProvider::provider("Claude"), nullptr);
    const auto names = AIProvider::allConfigDirNames();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.size(), AIProvider::registry().size());
}

TEST(AgentProviderResolutionTests, TheLiveSessionBeatsTheDefaultBeatsWhatWasLearned) {
    const AgentProviderResolution::Bindings session = {{"a", "codex"}, {"b", ""}};
    const AgentProviderResolution::Bindings stored = {{"a", "claude"}, {"b", "gemini"}, {"c", ""}};
    const AgentProviderResolution::Bindings learned = {{"b", "cursor"}, {"c", "hermes"}, {"d", ""}};
    EXPECT_EQ(AgentProviderResolution::resolve(session, stored, learned),
              (AgentProviderResolution::Bindings{{"a", "codex"}, {"b", "gemini"}, {"c", "hermes"}}));
}

}  // namespace
}  // namespace tarvo
