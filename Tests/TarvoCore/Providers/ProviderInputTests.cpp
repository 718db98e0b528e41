#include "Providers/ProviderInput.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Configuration/InMemoryFennimarkFileSystem.hpp"
#include "Providers/HomeDirectoryGuard.hpp"

namespace tarvo {
namespace {

namespace Materializer = FennimarkProviderMaterializer;

TEST(ProviderInputTests, TheHomeDirectoryAndWhatItLiesInAreGuarded) {
    for (const auto* path : {"/home/u", "/home/u/", "/home", "/", "/home/./x/../u", "/home//u"})
        EXPECT_TRUE(HomeDirectoryGuard::isHomeOrAncestor(path, "/home/u/")) << path;
    for (const auto* path : {"/home/u/p", "/home/user", "/hom", "/home/v", "/home/u/../v"})
        EXPECT_FALSE(HomeDirectoryGuard::isHomeOrAncestor(path, "/home/u")) << path;
    EXPECT_FALSE(HomeDirectoryGuard::isHomeOrAncestor(std::filesystem::current_path(), ""));
}

TEST(ProviderInputTests, TheProjectRootIsNeverTheHomeByAccident) {
    InMemoryFennimarkFileSystem disk;
    for (const auto* repository : {"/", "/home", "/home/u", "/home/u/code/repo"})
        disk.makeDirectory(std::filesystem::path(repository) / ".git");
    disk.write("/srv/linked/.git", "gitdir: elsewhere");
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u", "/home/u"},
        {"/home", "/home"},
        {"/", "/"},
        {"/home/u/code/repo/src/deep", "/home/u/code/repo"},
        {"/home/u/code/repo/", "/home/u/code/repo"},
        {"/home/u/code/repo/a/../b/.", "/home/u/code/repo"},
        {"/home/u/notes/today", "/home/u/notes/today"},
        {"/srv/linked/src", "/srv/linked"},
        {"/srv/other/src", "/srv/other/src"},
        {"/srv", "/srv"},
    };
    for (const auto& [cwd, root] : cases)
        EXPECT_EQ(Materializer::projectRoot(cwd, disk, ".git", "/home/u"), root) << cwd;
}

TEST(ProviderInputTests, ALayerThatIsHandedInLeavesOutWhatCannotBeRead) {
    InMemoryFennimarkFileSystem disk;
    disk.write("/org/agents/a.md", "---\nname: a\n---\nPrompt");
    disk.write("/org/agents/notes.txt", "x");
    disk.writeUnreadable("/org/agents/b.md");
    disk.write("/org/skills/s/SKILL.md", "---\nname: s\n---\nBody");
    disk.makeDirectory("/org/skills/empty");
    disk.write("/org/memory/m.md", "Memory");
    disk.write("/org/settings.json", "{\"a\": 1}");
    disk.write("/org/settings.local.json", "{\"b\": 1}");
    const DefinitionSource source{DefinitionSource::Plugin{"p"}};
    const auto layer = Materializer::loadInjectedTier("/org", disk, source);
    ASSERT_EQ(layer.agents.size(), 1);
    EXPECT_EQ(layer.agents[0],
              AgentDefinition::parse("/org/agents/a.md", "---\nname: a\n---\nPrompt", source));
    ASSERT_EQ(layer.skills.size(), 1);
    EXPECT_EQ(layer.skills[0],
              SkillDefinition::parse("/org/skills/s/SKILL.md", "---\nname: s\n---\nBody", source));
    EXPECT_EQ(layer.memory, (std::map<std::string, std::string>{{"m.md", "Memory"}}));
    EXPECT_EQ(layer.settings, JSONValue(JSONObject{{"a", 1}}));

    disk.write("/org/settings.json", "{");
    EXPECT_EQ(Materializer::loadInjectedTier("/org", disk, source).settings, std::nullopt);
    EXPECT_EQ(Materializer::loadInjectedTier("/nowhere", disk, source), InjectedLayer());
}

TEST(ProviderInputTests, AllLayersAreFlattenedInOrder) {
    InMemoryFennimarkFileSystem disk;
    disk.makeDirectory("/p/.git");
    disk.write("/p/.fennimark/agents/zoe.md", "---\nname: zoe\ndescription: Z\n---\nPrompt");
    disk.write("/p/.fennimark/agents/bad.md", "No header");
    disk.write("/p/.fennimark/memory/m.md", std::string(40000, 'x'));
    disk.write("/p/.fennimark/settings.json", "{\"a\": {\"b\": 1}}");
    disk.write("/home/u/.fennimark/skills/lint/SKILL.md", "---\nname: lint\ndescription: L\n---\nBody");
    disk.write("/home/u/.fennimark/memory/m.md", "Mine.");
    disk.writeUnreadable("/home/u/.fennimark/settings.json");
    disk.write("/org/agents/zoe.md", "---\nname: zoe\ndescription: Org's\n---\nPrompt");
    disk.write("/builtin/agents/bea.md", "---\nname: bea\ndescription: B\n---\nPrompt");
    const auto input = Materializer::resolveInput({.cwd = "/p/sub/",
                                                   .homeDirectory = "/home/u",
                                                   .orgLayerRoot = "/org",
                                                   .builtinDefaultsRoot = "/builtin"},
                                                  disk);

    EXPECT_EQ(input.cwd, "/p/sub");
    EXPECT_EQ(input.projectRoot, "/p");
    ASSERT_EQ(input.agents.size(), 3);
    EXPECT_EQ(input.agents[0].stem, "bad");
    EXPECT_EQ(input.agents[0].sourcePath, "/p/.fennimark/agents/bad.md");
    EXPECT_EQ(input.agents[1].stem, "bea");
    EXPECT_EQ(input.agents[1].tier, ResolutionTier::builtin);
    EXPECT_EQ(input.agents[2].definition.description, "Org's");
    EXPECT_EQ(input.agents[2].tier, ResolutionTier::orgManaged);
    EXPECT_EQ(input.agents[2].sourcePath, std::nullopt);
    ASSERT_EQ(input.skills.size(), 1);
    EXPECT_EQ(input.skills[0].sourcePath, "/home/u/.fennimark/skills/lint/SKILL.md");
    ASSERT_EQ(input.memoryFiles.size(), 1);
    EXPECT_EQ(input.memoryText(), "Mine.\n\n" + std::string(40000, 'x'));
    EXPECT_EQ(input.memoryFiles[0].byteCount, 40007);
    EXPECT_EQ(input.memoryFiles[0].segments,
              (std::vector<ProviderProvenanceRef>{{2, "Personal", "/home/u/.fennimark/memory/m.md", 0},
                                                  {1, "Project-local", "/p/.fennimark/memory/m.md", 0}}));
    EXPECT_EQ(input.settings, JSONValue(JSONObject{{"a", JSONObject{{"b", 1}}}}));
    EXPECT_EQ(input.settingsProvenance,
              (std::map<std::string, ProviderProvenanceRef>{
                  {"a.b", {1, "Project-local", "/p/.fennimark/settings.json", 0}}}));
    EXPECT_EQ(input.layers, (std::vector<ProviderLayerRef>{{3, "Built-in", std::nullopt, 0},
                                                           {2, "Personal", "/home/u/.fennimark", 0},
                                                           {1, "Project-local", "/p/.fennimark", 0},
                                                           {0, "Org-managed", std::nullopt, 0}}));
    EXPECT_EQ(
        input.warnings,
        (std::vector<ProviderWarningRef>{{"byteCap",
                                          "'m.md' is 40007 bytes, over the 32768-byte cap. Providers may "
                                          "truncate; consider trimming it.",
                                          40007, 32768}}));
    ASSERT_EQ(input.diagnostics.size(), 3);
    EXPECT_EQ(input.diagnostics[0],
              (ProviderDiagnosticRef{"unreadableFile", "error", "could not read settings.json", 2, "Personal",
                                     "/home/u/.fennimark/settings.json"}));
    EXPECT_EQ(input.diagnostics[1].message, "agent \"bad\": name is required.");
}

}  // namespace
}  // namespace tarvo
