#include <gtest/gtest.h>

#include "Agents/AgentDefinition.hpp"
#include "Agents/DefinitionRules.hpp"
#include "Agents/SkillDefinition.hpp"

namespace tarvo {
namespace {

using Items = std::vector<std::string>;
using Issues = std::vector<DefinitionIssue>;

const std::string badPattern =
    "name must be lowercase letters, numbers and single hyphens (no leading, trailing, or consecutive "
    "hyphens).";

AgentDefinition agentFrom(std::string_view contents, const std::filesystem::path& file = "/a/scout.md") {
    return AgentDefinition::parse(file, contents, {});
}

SkillDefinition skill(std::string_view contents, DefinitionSource source = {}) {
    return SkillDefinition::parse("/s/deploy/SKILL.md", contents, std::move(source));
}

Items messages(const Issues& issues) {
    Items texts;
    for (const auto& issue : issues) texts.push_back(issue.message);
    return texts;
}

TEST(AgentDefinitionTests, ReadsItsFieldsAndTrimsThePrompt) {
    const DefinitionSource source{DefinitionSource::Project{"/p"}};
    const auto parsed = AgentDefinition::parse(
        "/a/scout.md",
        "---\nname: scout\ndescription: 'Looks: around'\ntools: Read, Grep\nmodel: opus\nskills: [a, b]\n"
        "---\n\xE2\x80\xA8\r\n You look. \n\n",
        source);
    const AgentDefinition expected{"scout",         "Looks: around", Items{"Read", "Grep"}, "opus",
                                   Items{"a", "b"}, "You look.",     "/a/scout.md",         source};
    EXPECT_EQ(parsed, expected);
    EXPECT_TRUE(parsed.validate().empty());
    EXPECT_TRUE(parsed.isValid());
}

TEST(AgentDefinitionTests, NoToolsIsSomethingElseThanNoRestriction) {
    const std::pair<std::string_view, std::optional<Items>> cases[] = {
        {"model: x", std::nullopt},
        {"tools:\n", Items{}},
        {"tools: ''", Items{}},
        {"tools:\n  a: b", Items{}},
        {"tools: [a, b]", Items{"a", "b"}},
        {"tools: a, b", Items{"a", "b"}},
        {"tools:\n  - a", Items{"a"}},
    };
    for (const auto& [line, tools] : cases)
        EXPECT_EQ(agentFrom("---\n" + std::string(line) + "\n---\n").tools, tools) << line;
    EXPECT_EQ(agentFrom("---\nskills: a, b\n---\n").skills, Items{"a, b"}) << "skills are never split";
    EXPECT_EQ(agentFrom("---\nname: [a]\nmodel:\n  a: b\n---\n").name, "");
    EXPECT_EQ(agentFrom("---\nname: [a]\nmodel:\n  a: b\n---\n").model, std::nullopt);
}

TEST(AgentDefinitionTests, ComplainsInOrderAndKeepsTheRecord) {
    const auto bare = agentFrom("just text\n");
    EXPECT_EQ(bare.systemPrompt, "just text");
    EXPECT_EQ(bare.validate(), (Issues{DefinitionIssue::error("name", "name is required."),
                                       DefinitionIssue::error("description", "description is required.")}));
    EXPECT_FALSE(bare.isValid());

    const auto renamed = agentFrom("---\nname: guide\ndescription: d\n---\n \n");
    EXPECT_EQ(renamed.validate(),
              (Issues{DefinitionIssue::warning("name", "name “guide” doesn’t match file “scout.md”."),
                      DefinitionIssue::warning("body", "agent has no system prompt.")}));
    EXPECT_TRUE(renamed.isValid()) << "warnings do not invalidate";
    EXPECT_EQ(agentFrom("", "/a/two.parts.md").fileStem(), "two.parts");
    EXPECT_EQ(agentFrom("", "/a/\xFF.md").fileStem(), "\xEF\xBF\xBD") << "a name on disk need not be text";
}

TEST(SkillDefinitionTests, ReadsItsFields) {
    const auto parsed = skill(
        "---\nname: deploy\ndescription: Ships\nlicense: MIT\ncompatibility: any\nmetadata:\n  - x\n"
        "  author: ada\nallowed-tools: Read\tBash(git:*)\n---\n# Steps\n");
    const SkillDefinition expected{
        "deploy",  "Ships",     "MIT", "any", {{"author", "ada"}}, {"Read", "Bash(git:*)"},
        "# Steps", "/s/deploy", {}};
    EXPECT_EQ(parsed, expected);
    EXPECT_TRUE(parsed.validate().empty());
    EXPECT_EQ(skill("---\nallowed-tools: a,b\n---\n").allowedTools, Items{"a,b"});
    EXPECT_TRUE(skill("---\nmetadata: [a]\n---\n").metadata.empty());
}

TEST(SkillDefinitionTests, IsBoundToItsDirectoryExceptInAnAgentsHome) {
    const std::string text = "---\nname: other\ndescription: d\n---\n";
    EXPECT_EQ(messages(skill(text).validate()), Items{"name “other” must match its directory “deploy”."});
    EXPECT_TRUE(skill(text, {DefinitionSource::TarvoAgentHome{}}).isValid());

    auto moved = skill(text);
    moved.directory = "/s/other/";
    EXPECT_TRUE(moved.isValid()) << "a slash at the end names the same directory";
    moved.compatibility = std::string(500, 'c');
    EXPECT_TRUE(moved.validate().empty());
    moved.compatibility = std::string(501, 'c');
    EXPECT_EQ(messages(moved.validate()), Items{"compatibility exceeds 500 characters."});
}

TEST(DefinitionRulesTests, NamesEarnEveryComplaintTheyDeserve) {
    const std::string tooLong = "name exceeds 64 characters.";
    const std::pair<std::string, Items> cases[] = {
        {"a", {}},
        {"0-a-9", {}},
        {std::string(64, 'a'), {}},
        {std::string(65, 'a'), {tooLong}},
        {std::string(65, 'A'), {tooLong, badPattern}},
        {"", {"name is required."}},
        {"-a", {badPattern}},
        {"a-", {badPattern}},
        {"a--b", {badPattern}},
        {"a_b", {badPattern}},
        {"a\n", {badPattern}},
        {"é", {badPattern}},
        {std::string("a\0", 2), {badPattern}},
    };
    for (const auto& [name, texts] : cases)
        EXPECT_EQ(messages(DefinitionRules::validateName(name, std::nullopt)), texts) << name;
    EXPECT_EQ(messages(DefinitionRules::validateName("", "dir")), Items{"name is required."});
    EXPECT_EQ(messages(DefinitionRules::validateName("A", "a")),
              (Items{badPattern, "name “A” must match its directory “a”."}));
}

TEST(DefinitionRulesTests, LengthsCountCharactersAndBlanksAreNothing) {
    std::string families;
    for (int i = 0; i < 64; ++i) families += "👩‍👩‍👧‍👦";
    EXPECT_TRUE(DefinitionRules::validateDisplayName(families, "owner").empty());
    EXPECT_EQ(DefinitionRules::validateDisplayName(families + "x", "owner"),
              Issues{DefinitionIssue::error("owner", "owner exceeds 64 characters.")});
    EXPECT_EQ(DefinitionRules::validateDisplayName(" \xE2\x80\xA8", "owner"),
              Issues{DefinitionIssue::error("owner", "owner is required.")});

    EXPECT_TRUE(DefinitionRules::validateDescription(std::string(1024, 'x')).empty());
    EXPECT_EQ(messages(DefinitionRules::validateDescription(std::string(1025, ' '))),
              (Items{"description is required.", "description exceeds 1024 characters."}));
    EXPECT_TRUE(DefinitionRules::validateCompatibility(std::nullopt).empty());
}

}  // namespace
}  // namespace tarvo
