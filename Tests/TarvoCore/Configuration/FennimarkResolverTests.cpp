#include "Configuration/FennimarkResolver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Configuration/InMemoryFennimarkFileSystem.hpp"
#include "Configuration/LayerReader.hpp"
#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;
using Tier = ResolutionTier;

std::string agentText(const std::string& name, const std::string& prompt = "Work.") {
    return "---\nname: " + name + "\ndescription: d\n---\n" + prompt;
}

std::vector<std::string> messages(const ResolvedConfig& config) {
    std::vector<std::string> texts;
    for (const auto& diagnostic : config.diagnostics) texts.push_back(diagnostic.message);
    return texts;
}

class FennimarkResolverTests : public testing::Test {
  protected:
    FennimarkResolverTests() {
        options.homeDirectory = "/home/ada/";
        fs.makeDirectory("/repo/.git");
        fs.makeDirectory("/repo/src/deep");
    }

    [[nodiscard]] ResolvedConfig resolve(const Path& cwd = "/repo/src/deep") const {
        return FennimarkResolver(fs, options).resolve(cwd);
    }
    [[nodiscard]] std::vector<FennimarkLayer> layers(const Path& cwd) const {
        return FennimarkResolver(fs, options).discoverLayers(cwd);
    }

    InMemoryFennimarkFileSystem fs;
    FennimarkResolver::Options options;
};

TEST_F(FennimarkResolverTests, LayersRunFromBuiltInToOrgManaged) {
    for (const auto* directory : {"/home/ada", "/repo", "/repo/src/deep", "/"})
        fs.makeDirectory(Path(directory) / ".fennimark");
    options.builtinDefaults.emplace();
    options.orgLayer.emplace();
    const std::vector<FennimarkLayer> expected = {{Tier::builtin, std::nullopt, 0},
                                                  {Tier::personal, "/home/ada/.fennimark", 0},
                                                  {Tier::projectLocal, "/repo/.fennimark", 0},
                                                  {Tier::projectLocal, "/repo/src/deep/.fennimark", 2},
                                                  {Tier::orgManaged, std::nullopt, 0}};
    for (const auto* cwd :
         {"/repo/src/deep", "/repo/src/deep/", "//repo/./src/../src/deep//", "/../repo/src/deep/."})
        EXPECT_EQ(layers(cwd), expected) << cwd;
}

TEST_F(FennimarkResolverTests, OutsideARepositoryOnlyTheDirectoryItselfCounts) {
    fs.makeDirectory("/tree/.fennimark");
    fs.makeDirectory("/tree/leaf/.fennimark");
    const std::vector<FennimarkLayer> alone = {{Tier::projectLocal, "/tree/leaf/.fennimark", 0}};
    EXPECT_EQ(layers("/tree/leaf"), alone);
    fs.write("/tree/.git", "gitdir: elsewhere");
    EXPECT_EQ(layers("/tree/leaf").size(), 2U) << "a file marks the root as well";
    options.projectRootMarker = "leaf.root";
    fs.makeDirectory("/tree/leaf/leaf.root");
    EXPECT_EQ(layers("/tree/leaf"), alone);
}

TEST_F(FennimarkResolverTests, ADirectoryThatIsHomeAndProjectIsReadOncePerTier) {
    options.homeDirectory = "/repo";
    fs.write("/repo/.fennimark/memory/m.md", "x");
    const auto config = resolve("/repo");
    EXPECT_EQ(config.layers.size(), 2U);
    EXPECT_EQ(config.memory.at("m.md").joined(), "x\n\nx");
    options.homeDirectory.clear();
    EXPECT_EQ(layers("/repo").size(), 1U) << "no home is not the working directory";
}

TEST_F(FennimarkResolverTests, TheWalkEndsAfter256Directories) {
    Path deep = "/";
    for (int i = 0; i < 300; ++i) deep /= "d";
    fs.makeDirectory(deep / ".fennimark");
    EXPECT_EQ(layers(deep), (std::vector<FennimarkLayer>{{Tier::projectLocal, deep / ".fennimark", 255}}));
    auto last = deep;
    for (int i = 1; i < 256; ++i) last = last.parent_path();
    fs.makeDirectory(last.parent_path() / ".fennimark");
    EXPECT_EQ(layers(deep).size(), 1U);
    fs.makeDirectory(last / ".fennimark");
    EXPECT_EQ(layers(deep).front(), (FennimarkLayer{Tier::projectLocal, last / ".fennimark", 0}));
}

TEST_F(FennimarkResolverTests, NothingAtAllIsAnEmptyConfiguration) {
    EXPECT_EQ(resolve(), ResolvedConfig{});
}

TEST_F(FennimarkResolverTests, TheNearestDefinitionReplacesTheOthersWhole) {
    fs.write("/home/ada/.fennimark/agents/scout.md",
             "---\nname: scout\ndescription: d\nmodel: opus\n---\nMine.");
    fs.write("/repo/.fennimark/agents/scout.md", agentText("scout", "Root."));
    fs.write("/repo/src/.fennimark/agents/scout.md", agentText("scout", "Near."));
    fs.write("/repo/.fennimark/agents/Scout.md", agentText("scout", "Other key."));
    fs.write("/repo/.fennimark/agents/notes.MD", "no agent");
    fs.write("/repo/.fennimark/skills/deploy/SKILL.md", agentText("deploy"));
    fs.makeDirectory("/repo/.fennimark/skills/empty");

    const auto config = resolve();
    ASSERT_EQ(config.agents.size(), 2U);
    const auto& [definition, provenance] = config.agents.at("scout");
    EXPECT_EQ(definition.systemPrompt, "Near.");
    EXPECT_EQ(definition.model, std::nullopt) << "fields never merge";
    EXPECT_EQ(definition.source, DefinitionSource{DefinitionSource::Project{"/repo/src"}});
    EXPECT_EQ(provenance, (Provenance{Tier::projectLocal, "/repo/src/.fennimark/agents/scout.md", 1}));
    ASSERT_EQ(config.skills.size(), 1U);
    EXPECT_EQ(config.skills.at("deploy").definition.directory, "/repo/.fennimark/skills/deploy");
    EXPECT_EQ(messages(config),
              std::vector<std::string>{"agent \"Scout\": name “scout” doesn’t match file “Scout.md”."});
}

TEST_F(FennimarkResolverTests, InjectedLayersFrameTheDiskAndHaveNoFiles) {
    BuiltinDefaults builtin;
    builtin.agents = {AgentDefinition::parse("/app/scout.md", agentText("scout", "Built in."), {}),
                      AgentDefinition::parse("/app/guide.md", agentText("guide"), {})};
    builtin.memory = {{"m.md", "built in"}};
    builtin.settings = JSONObject{{"a", 1}, {"b", 1}, {"c", 1}};
    options.builtinDefaults = builtin;
    OrgPolicyLayer org;
    org.skills = {SkillDefinition::parse("/org/audit/SKILL.md", agentText("audit"), {})};
    org.skills.front().directory = "/org/audit/";
    org.memory = {{"m.md", "org"}};
    org.settings = JSONObject{{"c", 3}};
    options.orgLayer = org;
    fs.write("/home/ada/.fennimark/agents/scout.md", agentText("scout", "Mine."));
    fs.write("/home/ada/.fennimark/memory/m.md", "mine");
    fs.write("/repo/.fennimark/memory/m.md", "");
    fs.write("/repo/.fennimark/settings.json", R"({"b":2,"c":2})");
    fs.write("/repo/.fennimark/settings.local.json", R"({"d":2})");

    const auto config = resolve();
    EXPECT_EQ(config.agents.at("scout").definition.source, DefinitionSource{DefinitionSource::Global{}});
    EXPECT_EQ(config.agents.at("guide").provenance, (Provenance{Tier::builtin, std::nullopt, 0}));
    EXPECT_EQ(config.skills.at("audit").provenance, (Provenance{Tier::orgManaged, std::nullopt, 0}));
    EXPECT_EQ(config.memory.at("m.md").joined(), "built in\n\nmine\n\n\n\norg")
        << "the strongest speaks last";
    EXPECT_EQ(config.settings.values, JSONValue(JSONObject{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 2}}));
    const std::map<std::string, Provenance> provenance = {
        {"a", {Tier::builtin, std::nullopt, 0}},
        {"b", {Tier::projectLocal, "/repo/.fennimark/settings.json", 0}},
        {"c", {Tier::orgManaged, std::nullopt, 0}},
        {"d", {Tier::projectLocal, "/repo/.fennimark/settings.local.json", 0}}};
    EXPECT_EQ(config.settings.provenance, provenance);
    EXPECT_TRUE(config.diagnostics.empty());
}

TEST_F(FennimarkResolverTests, DamageIsToldInOrderAndTheRestCarriesOn) {
    const Path root = "/repo/.fennimark";
    fs.write("/home/ada/.fennimark/agents/late.md", "no header");
    fs.writeUnreadable(root / "agents/broken.md");
    fs.write(root / "agents/bad.md", agentText("Bad"));
    fs.writeUnreadable(root / "skills/broken/SKILL.md");
    fs.write(root / "skills/deploy/SKILL.md", agentText("deploi"));
    fs.writeUnreadable(root / "memory/broken.md");
    fs.write(root / "settings.json", R"({"a":1})");
    fs.write(root / "settings.local.json", R"({"a":2,})");
    fs.writeUnreadable("/repo/src/.fennimark/settings.json");
    fs.makeDirectory("/repo/src/.fennimark/settings.local.json");

    const auto config = resolve();
    EXPECT_EQ(messages(config),
              (std::vector<std::string>{
                  "agent \"late\": name is required.",
                  "agent \"late\": description is required.",
                  "could not read agent broken.md",
                  "could not read skill broken/SKILL.md",
                  "could not read memory broken.md",
                  "settings.local.json is not valid JSON",
                  "agent \"bad\": name must be lowercase letters, numbers and single hyphens (no leading, "
                  "trailing, or consecutive hyphens).",
                  "agent \"bad\": name “Bad” doesn’t match file “bad.md”.",
                  "skill \"deploy\": name “deploi” must match its directory “deploy”.",
                  "could not read settings.json",
                  "could not read settings.local.json",
              }));
    EXPECT_EQ(config.settings.values, JSONValue(JSONObject{{"a", 1}}));
    EXPECT_EQ(config.agents.count("bad") + config.skills.count("deploy"), 2U) << "invalid, and in force";
    EXPECT_EQ(config.diagnostics[3],
              (ResolutionDiagnostic{ResolutionDiagnosticKind::unreadableFile,
                                    ResolutionSeverity::error,
                                    "could not read skill broken/SKILL.md",
                                    {Tier::projectLocal, root / "skills/broken/SKILL.md", 0}}));
    EXPECT_EQ(config.diagnostics[5].kind, ResolutionDiagnosticKind::unparseableSettings);
    EXPECT_EQ(config.diagnostics[7].kind, ResolutionDiagnosticKind::invalidDefinition);
    EXPECT_EQ(config.diagnostics[7].severity, ResolutionSeverity::warning);
    EXPECT_EQ(config.diagnostics[8].provenance.sourcePath, root / "skills/deploy/SKILL.md");
}

TEST_F(FennimarkResolverTests, MemoryBeyondTheCapIsWarnedOf) {
    options.proseByteCap = 10;
    fs.write("/home/ada/.fennimark/memory/b.md", "1234");
    fs.write("/repo/.fennimark/memory/b.md", "5678");
    fs.write("/repo/src/.fennimark/memory/a.md", "12345678901");
    EXPECT_EQ(resolve().warnings, (std::vector<BudgetWarning>{{"a.md", 11, 10}}));
    options.proseByteCap = 9;
    EXPECT_EQ(resolve().warnings, (std::vector<BudgetWarning>{{"a.md", 11, 9}, {"b.md", 10, 9}}));
}

TEST_F(FennimarkResolverTests, SettingsThatExplodeIntoPathsAreRefused) {
    // One long key above many leaves: less than a megabyte of text, many gigabytes of paths.
    std::string text = "{\"" + std::string(400'000, 'k') + "\":{\"0\":0";
    for (int i = 1; i < 40'000; ++i) text += ",\"" + std::to_string(i) + "\":0";
    fs.write("/repo/.fennimark/settings.json", text + "}}");
    const auto config = resolve();
    EXPECT_EQ(messages(config),
              std::vector<std::string>{"settings.json has more settings than can be kept track of"});
    EXPECT_EQ(config.settings, ResolvedSettings::empty());
    for (const auto& [length, isKept] : {std::pair{LayerReader::maxLeafPathBytes - 1, true},
                                         {LayerReader::maxLeafPathBytes, true},
                                         {LayerReader::maxLeafPathBytes + 1, false}}) {
        fs.write("/repo/.fennimark/settings.json", "{\"" + std::string(length, 'k') + "\":0}");
        EXPECT_EQ(resolve().diagnostics.empty(), isKept) << length;
    }
}

TEST(FennimarkResolverOnDiskTests, WhatIsNoReadableFileIsToldAndNeverWaitedFor) {
    const TemporaryDirectory root;
    const auto project = root / "project";
    const auto layer = project / ".fennimark";
    for (const auto* name : {"agents", "memory", "skills/looped", "settings.json"})
        ASSERT_TRUE(createDirectories(layer / name));
    ASSERT_TRUE(createDirectories(project / ".git"));
    ASSERT_TRUE(writeFileAtomically(layer / "agents/scout.md", agentText("scout")));
    ASSERT_TRUE(writeFileAtomically(layer / "agents/latin.md", agentText("latin", "\xE9")));
    ASSERT_TRUE(writeFileAtomically(layer / "agents/.hidden.md", "x"));
    std::filesystem::create_symlink("settings.local.json", layer / "settings.local.json");
    std::filesystem::create_symlink("SKILL.md", layer / "skills/looped/SKILL.md");
    ASSERT_EQ(::mkfifo((layer / "memory/pipe.md").c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(layer / "memory/big.md", std::string(50 << 20, 'x')));

    const FennimarkResolver resolver(FennimarkFileSystem::live(), {.homeDirectory = root / "no-home"});
    const auto config = resolver.resolve(project);
    EXPECT_EQ(messages(config), (std::vector<std::string>{
                                    "could not read agent latin.md",
                                    "could not read skill looped/SKILL.md",
                                    "could not read memory pipe.md",
                                    "could not read settings.json",
                                    "could not read settings.local.json",
                                }));
    EXPECT_EQ(config.agents.size(), 1U);
    EXPECT_EQ(config.warnings, (std::vector<BudgetWarning>{{"big.md", 50U << 20, 32768}}));
}

TEST(FennimarkResolverOnDiskTests, ARelativeWorkingDirectoryStartsAtTheProcess) {
    const FennimarkResolver resolver(FennimarkFileSystem::live(), {.homeDirectory = {}});
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(resolver.discoverLayers(""), resolver.discoverLayers(here));
    EXPECT_EQ(resolver.discoverLayers("x/.."), resolver.discoverLayers(here));
}

}  // namespace
}  // namespace tarvo
