#include "Providers/ProviderRendering.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Configuration/FennimarkMarkers.hpp"
#include "Providers/ManagedArtifact.hpp"

namespace tarvo {
namespace {

TEST(ProviderRenderingTests, AScalarIsQuotedOnlyWhereItMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"it's a \"b\" \\ c", "it's a \"b\" \\ c"},
        {"- dash", "- dash"},
        {"a#b", "a#b"},
        {"ends]", "ends]"},
        {"grüße 🎉", "grüße 🎉"},
        {"", "\"\""},
        {"a: b", "\"a: b\""},
        {"http://x", "\"http://x\""},
        {"#a", "\"#a\""},
        {"[a]", "\"[a]\""},
        {"\"a\"", "\"\\\"a\\\"\""},
        {"'a'", "\"'a'\""},
        {" a", "\" a\""},
        {"a ", "\"a \""},
        {"two\nlines", "\"two lines\""},
        {"two\r\nlines\\", "\"two  lines\\\\\""},
    };
    for (const auto& [text, rendered] : cases) EXPECT_EQ(ProviderRendering::yamlScalar(text), rendered);
}

TEST(ProviderRenderingTests, AnAgentStandsLineForLine) {
    AgentDefinition agent;
    agent.name = "reviewer";
    agent.description = "Reviews: code";
    EXPECT_EQ(ProviderRendering::agentMarkdown(agent, std::nullopt),
              "---\nname: reviewer\ndescription: \"Reviews: code\"\n---\n" +
                  std::string(FennimarkMarkers::managedHeader) + "\n");

    agent.model = "opus";
    agent.tools = {"Read", "Grep"};
    agent.skills = {"lint", "style"};
    agent.systemPrompt = "Review.\n\nBe kind.";
    EXPECT_EQ(ProviderRendering::agentMarkdown(agent, "/p/.fennimark/agents/reviewer.md"),
              "---\n"
              "name: reviewer\n"
              "description: \"Reviews: code\"\n"
              "model: opus\n"
              "tools: Read, Grep\n"
              "skills:\n"
              "  - lint\n"
              "  - style\n"
              "---\n"
              "<!-- fennimark-managed: do not hand-edit — regenerated from /p/.fennimark/agents/reviewer.md "
              "-->\n"
              "\n"
              "Review.\n"
              "\n"
              "Be kind.\n");
}

TEST(ProviderRenderingTests, ASkillStandsLineForLine) {
    SkillDefinition skill;
    skill.name = "lint";
    skill.description = "Lints";
    skill.license = "MIT";
    skill.compatibility = "Needs: node";
    skill.metadata = {{"version", "1.0"}, {"author", "a: b"}};
    skill.allowedTools = {"Read", "Bash(git:*)"};
    skill.body = "Run it.";
    const auto text = ProviderRendering::skillMarkdown(skill, std::nullopt);
    EXPECT_EQ(text,
              "---\n"
              "name: lint\n"
              "description: Lints\n"
              "license: MIT\n"
              "compatibility: \"Needs: node\"\n"
              "metadata:\n"
              "  author: \"a: b\"\n"
              "  version: 1.0\n"
              "allowed-tools: Read Bash(git:*)\n"
              "---\n" +
                  std::string(FennimarkMarkers::managedHeader) + "\n\nRun it.\n");
    EXPECT_TRUE(ManagedArtifact::isManaged(text));
}

}  // namespace
}  // namespace tarvo
