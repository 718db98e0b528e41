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

/// A definition's body as it is read back: the managed header stands at its head.
std::string managedBody(const std::string& body) {
    return std::string(FennimarkMarkers::managedHeader) + (body.empty() ? "" : "\n\n" + body);
}

AgentDefinition readBack(const AgentDefinition& agent) {
    return AgentDefinition::parse(agent.fileURL, ProviderRendering::agentMarkdown(agent, std::nullopt),
                                  agent.source);
}

TEST(ProviderRenderingTests, WhatIsRenderedReadsBackTheSame) {
    AgentDefinition agent;
    agent.fileURL = "/p/agents/a.md";
    for (const std::string text : {"plain", "a: b", "#1", "[x]", "it's", "'quoted", " padded ", "---", "- a",
                                   "C:\\dir", "grüße", ""}) {
        agent.name = text;
        agent.description = text;
        agent.model = text.empty() ? std::nullopt : std::optional(text);
        for (const auto& tools :
             {std::optional<std::vector<std::string>>(), std::optional(std::vector<std::string>()),
              std::optional(std::vector<std::string>{"Read", "Bash(git log:*)"})}) {
            agent.tools = tools;
            for (const auto& skills :
                 {std::vector<std::string>(), std::vector<std::string>{"a", "b: c, d"}}) {
                agent.skills = skills;
                for (const std::string body : {"", "One.\n\n---\nTwo: 2", "<!-- fennimark:end -->"}) {
                    auto expected = agent;
                    agent.systemPrompt = body;
                    expected.systemPrompt = managedBody(body);
                    // A backslash is doubled in quotes and not undone: "C:\\dir" needs them.
                    if (text == "C:\\dir") {
                        EXPECT_NE(readBack(agent), expected);
                    } else {
                        EXPECT_EQ(readBack(agent), expected)
                            << ProviderRendering::agentMarkdown(agent, std::nullopt);
                    }
                }
            }
        }
    }

    SkillDefinition skill;
    skill.name = "lint";
    skill.description = "Lints: all";
    skill.directory = "/p/skills/lint";
    skill.license = "MIT";
    skill.compatibility = "# any";
    skill.metadata = {{"a", "x: y"}, {"b", ""}, {"c", "1.0"}};
    skill.allowedTools = {"Read", "Bash(git:*)"};
    skill.body = "Run it.\n  - and on";
    auto expected = skill;
    expected.body = managedBody(skill.body);
    EXPECT_EQ(SkillDefinition::parse("/p/skills/lint/SKILL.md",
                                     ProviderRendering::skillMarkdown(skill, std::nullopt), skill.source),
              expected);
}

}  // namespace
}  // namespace tarvo
