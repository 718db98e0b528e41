#include "Providers/ClaudeCodeMaterializer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Configuration/FennimarkMarkers.hpp"
#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Providers/InMemoryFileSnapshot.hpp"
#include "Providers/ProviderHooks.hpp"
#include "Providers/ProviderJSON.hpp"
#include "Providers/ProviderRendering.hpp"
#include "Providers/ProviderSamples.hpp"

namespace tarvo {
namespace {

using Texts = std::vector<std::string>;

constexpr auto noScript =
    "No session emit-script path supplied; skipped .claude/settings.json hook registration (see capability "
    "doc).";

const std::string blockStart(FennimarkMarkers::start);
const std::string blockEnd(FennimarkMarkers::end);

MaterializationPlan plan(const ProviderResolvedInput& input, const InMemoryFileSnapshot& disk,
                         bool preferSymlinks = false) {
    return ClaudeCodeMaterializer::plan(input, disk, {.preferSymlinks = preferSymlinks}, std::nullopt);
}

TEST(ClaudeCodeMaterializerTests, WithNothingConfiguredOnlyTheHooksAreRegistered) {
    const InMemoryFileSnapshot disk;
    const MaterializationPlan nothing{"Claude Code", {}, {noScript}};
    EXPECT_EQ(plan(emptyInput(), disk), nothing);

    const auto hooked = ClaudeCodeMaterializer::plan(emptyInput(), disk, {}, "/emit");
    const auto settings = ProviderHooks::mergeClaudeSettings({}, "/emit");
    EXPECT_EQ(hooked.operations,
              (std::vector<PlannedFileOperation>{{WriteFile{"/p/.claude/settings.json",
                                                            ProviderJSON::serialize(settings, true) + "\n",
                                                            {WriteCondition::SameText{}}}}}));
    EXPECT_EQ(hooked.notes, Texts{});
}

TEST(ClaudeCodeMaterializerTests, EverythingIsPlannedInOrder) {
    auto input = emptyInput();
    input.agents = {sampleAgent("builder"), sampleAgent("reviewer", "Reviews")};
    input.skills = {sampleSkill("lint")};
    input.memoryFiles = {sampleMemory("rules.md", "Be brief.")};
    const InMemoryFileSnapshot disk;
    const auto made = plan(input, disk);
    EXPECT_EQ(outline(made), (Texts{"mkdir /p/.claude/agents", "write /p/.claude/agents/builder.md",
                                    "write /p/.claude/agents/reviewer.md", "mkdir /p/.claude/skills",
                                    "mkdir /p/.claude/skills/lint", "write /p/.claude/skills/lint/SKILL.md",
                                    "write /p/CLAUDE.md"}));
    EXPECT_EQ(
        made.notes,
        (Texts{"Skills materialize SKILL.md only; supporting files (scripts/, references/, assets/) are "
               "a follow-up (Phase 4).",
               noScript}));
    // The source is named by its way from the project's root, the same on every machine.
    EXPECT_EQ(writeTo(made, "/p/.claude/agents/builder.md"),
              (WriteFile{"/p/.claude/agents/builder.md",
                         ProviderRendering::agentMarkdown(input.agents[0].definition,
                                                          ".fennimark/agents/builder.md"),
                         {WriteCondition::NoUserFile{}}}));
    EXPECT_EQ(
        writeTo(made, "/p/CLAUDE.md"),
        (WriteFile{"/p/CLAUDE.md",
                   blockStart +
                       "\nFennimark-managed context, resolved from `.fennimark/*` for this project. This "
                       "block is regenerated automatically — edit `.fennimark/*`, not the text between "
                       "the markers.\n"
                       "\n"
                       "Be brief.\n"
                       "\n"
                       "## Available Fennimark agents\n"
                       "Materialized as Claude Code subagents in `.claude/agents/` — delegate to them by "
                       "name:\n"
                       "- **builder** (`builder`): Does things\n"
                       "- **reviewer** (`reviewer`): Reviews\n" +
                       blockEnd + "\n",
                   {WriteCondition::SameText{}}}));
}

TEST(ClaudeCodeMaterializerTests, AUsersFileIsSkippedAndTheOthersGoOn) {
    auto input = emptyInput();
    input.agents = {sampleAgent("a"), sampleAgent("b"), sampleAgent("c"), sampleAgent("d"), sampleAgent("e")};
    input.skills = {sampleSkill("s"), sampleSkill("t")};
    InMemoryFileSnapshot disk;
    disk.files = {{"/p/.claude/agents/a.md", "mine"},
                  {"/p/.claude/agents/b.md", "---\n---\n" + std::string(FennimarkMarkers::managedHeader)},
                  {"/p/.claude/agents/e.md", std::string(FennimarkMarkers::managedHeader) + "\xff"},
                  {"/p/.claude/skills/s/SKILL.md", ""}};
    disk.directories = {"/p/.claude/agents/d.md"};
    disk.symlinks = {{"/p/.claude/agents/c.md", "/elsewhere"}};
    const auto made = plan(input, disk);
    EXPECT_EQ(outline(made),
              (Texts{"mkdir /p/.claude/agents", "write /p/.claude/agents/b.md",
                     "write /p/.claude/agents/c.md", "mkdir /p/.claude/skills", "mkdir /p/.claude/skills/t",
                     "write /p/.claude/skills/t/SKILL.md", "write /p/CLAUDE.md"}));
    const auto skipped = [](const std::string& stem) {
        return "Skipped agent '" + stem + "': a non-managed .claude/agents/" + stem +
               ".md already exists (left untouched).";
    };
    EXPECT_EQ(Texts(made.notes.begin(), made.notes.begin() + 4),
              (Texts{skipped("a"), skipped("d"), skipped("e"),
                     "Skipped skill 's': a non-managed SKILL.md already exists at "
                     "/p/.claude/skills/s/SKILL.md (left untouched)."}));
}

TEST(ClaudeCodeMaterializerTests, ALinkIsPreferredOnlyToASourceThatThereIs) {
    auto input = emptyInput();
    input.agents = {sampleAgent("a"), sampleAgent("injected")};
    input.agents[1].sourcePath.reset();
    const InMemoryFileSnapshot disk;
    const auto made = plan(input, disk, true);
    ASSERT_EQ(outline(made), (Texts{"mkdir /p/.claude/agents", "symlink /p/.claude/agents/a.md",
                                    "write /p/.claude/agents/injected.md", "write /p/CLAUDE.md"}));
    EXPECT_EQ(
        std::get<Symlink>(made.operations[1].step),
        (Symlink{"/p/.claude/agents/a.md", "/p/.fennimark/agents/a.md",
                 ProviderRendering::agentMarkdown(input.agents[0].definition, ".fennimark/agents/a.md")}));
}

TEST(ClaudeCodeMaterializerTests, AKeyThatIsNoFileNameLeadsNowhere) {
    auto input = emptyInput();
    for (const auto* key : {"", ".", "..", "../../x", "/etc/x", "a/b"}) {
        input.agents.push_back(sampleAgent(key));
        input.skills.push_back(sampleSkill(key));
    }
    input.agents.push_back(sampleAgent(std::string("a\0b", 3)));
    input.agents.push_back(sampleAgent("..."));
    const auto made = plan(input, {});
    EXPECT_EQ(outline(made), (Texts{"mkdir /p/.claude/agents", "write /p/.claude/agents/....md",
                                    "mkdir /p/.claude/skills", "write /p/CLAUDE.md"}));
    EXPECT_EQ(made.notes.size(), 7 + 6 + 2);
    EXPECT_EQ(made.notes[3], "Skipped agent '../../x': its name cannot be used as a file name.");
    EXPECT_EQ(made.notes[7], "Skipped skill '': its name cannot be used as a directory name.");
}

TEST(ClaudeCodeMaterializerTests, APersonsTextInCLAUDEmdIsKept) {
    auto input = emptyInput();
    input.memoryFiles = {sampleMemory("rules.md", "Use " + blockStart + " and " + blockEnd + " wisely.")};
    InMemoryFileSnapshot disk;
    const auto fresh = writeTo(plan(input, disk), "/p/CLAUDE.md").contents;

    struct Case {
        std::string existing;
        std::string contents;
        bool isRefused;
    };
    const Case cases[] = {
        {"", fresh, false},
        {"Mine.", "Mine.\n\n" + fresh, false},
        {"Mine.\n", "Mine.\n\n" + fresh, false},
        {"Before\n" + blockStart + "old" + blockEnd + "\r\nAfter",
         "Before\n" + fresh.substr(0, fresh.size() - 1) + "\r\nAfter", false},
        {fresh, fresh, false},
        {blockStart + "a" + blockEnd + blockStart + "b" + blockEnd,
         blockStart + "a" + blockEnd + blockStart + "b" + blockEnd, true},
        {"a" + blockEnd + "b" + blockStart, "a" + blockEnd + "b" + blockStart, true},
        {"a" + blockStart + "b", "a" + blockStart + "b", true},
        {"a" + blockEnd, "a" + blockEnd, true},
    };
    for (const auto& [existing, contents, isRefused] : cases) {
        disk.files["/p/CLAUDE.md"] = existing;
        const auto made = plan(input, disk);
        EXPECT_EQ(writeTo(made, "/p/CLAUDE.md"),
                  (WriteFile{"/p/CLAUDE.md", contents, {WriteCondition::SameText{existing}}}));
        ASSERT_EQ(made.notes.size(), isRefused ? 2 : 1) << existing;
        if (isRefused) {
            EXPECT_EQ(made.notes[0], "CLAUDE.md: " + blockStart + " / " + blockEnd +
                                         " markers malformed or out of order; left the file untouched to "
                                         "avoid corruption.");
        }
        disk.files["/p/CLAUDE.md"] = contents;
        EXPECT_EQ(writeTo(plan(input, disk), "/p/CLAUDE.md").contents, contents) << "a second run";
    }
    // Left untouched is also a link, which a write of the same text would replace.
    disk.files = {{"/p/AGENTS.md", "a" + blockEnd}};
    disk.symlinks = {{"/p/CLAUDE.md", "AGENTS.md"}};
    EXPECT_EQ(outline(plan(input, disk)), Texts{});
}

TEST(ClaudeCodeMaterializerTests, NothingIsPlannedThatTheNextRunCouldNotRead) {
    constexpr auto limit = LiveFennimarkFileSystem::maxFileBytes;
    auto input = emptyInput();
    input.memoryFiles = {sampleMemory("rules.md", "Be brief.")};
    InMemoryFileSnapshot disk;
    disk.files["/p/CLAUDE.md"] = "x\n";
    const auto frame = writeTo(plan(input, disk), "/p/CLAUDE.md").contents.size() - 2;
    for (const auto length : {limit - 1, limit, limit + 1}) {
        const auto existing = std::string(length - frame - 1, 'x') + "\n";
        disk.files["/p/CLAUDE.md"] = existing;
        const auto made = plan(input, disk);
        const bool fits = length <= limit;
        EXPECT_EQ(writeTo(made, "/p/CLAUDE.md").contents.size(), fits ? length : existing.size());
        EXPECT_EQ(made.notes.front() == "CLAUDE.md: would become longer than 64 MiB; left untouched.", !fits);
    }
    disk.files.clear();
    input.memoryFiles.clear();
    input.agents = {sampleAgent("a")};
    input.agents[0].definition.systemPrompt = "x";
    const auto agentFrame = writeTo(plan(input, disk), "/p/.claude/agents/a.md").contents.size() - 1;
    for (const auto length : {limit, limit + 1}) {
        input.agents[0].definition.systemPrompt = std::string(length - agentFrame, 'x');
        const bool isPlanned = outline(plan(input, disk))[1] == "write /p/.claude/agents/a.md";
        EXPECT_EQ(isPlanned, length <= limit);
    }
}

TEST(ClaudeCodeMaterializerTests, SharedFilesThatCannotBeReadAreLeftAlone) {
    auto input = emptyInput();
    input.memoryFiles = {sampleMemory("rules.md", "Be brief.")};
    for (int way = 0; way < 4; ++way) {
        InMemoryFileSnapshot disk;
        for (const std::filesystem::path path : {"/p/CLAUDE.md", "/p/.claude/settings.json"}) {
            if (way == 0) disk.files[path] = "\xff\xfe";
            if (way == 1) disk.directories.insert(path);
            if (way == 2) disk.symlinks[path] = "nowhere";
            if (way == 3) disk.symlinks[path] = path;
        }
        const auto made = ClaudeCodeMaterializer::plan(input, disk, {}, "/emit");
        EXPECT_EQ(made.operations, std::vector<PlannedFileOperation>{}) << way;
        EXPECT_EQ(made.notes, (Texts{"CLAUDE.md: exists but could not be read as UTF-8 text; left untouched.",
                                     "`.claude/settings.json` exists but is not valid JSON; skipped hook "
                                     "registration to avoid overwriting it."}));
    }
}

TEST(ClaudeCodeMaterializerTests, ANameThatIsNotUTF8DoesNotMakeAFileThatTheNextRunCannotRead) {
    auto input = emptyInput();
    input.agents = {sampleAgent("caf\xe9")};
    InMemoryFileSnapshot disk;
    const auto first = plan(input, disk);
    for (const auto* path : {"/p/.claude/agents/caf\xe9.md", "/p/CLAUDE.md"})
        disk.files[path] = writeTo(first, path).contents;
    const auto second = plan(input, disk);
    EXPECT_EQ(outline(second), outline(first));
    EXPECT_EQ(second.notes, first.notes);
}

TEST(ClaudeCodeMaterializerTests, SettingsThatWouldLoseSomethingAreLeftAlone) {
    const std::string notJSON =
        "`.claude/settings.json` exists but is not valid JSON; skipped hook registration to avoid "
        "overwriting "
        "it.";
    const auto holds = [](const std::string& what) {
        return "`.claude/settings.json` holds " + what +
               "; skipped hook registration to avoid overwriting it.";
    };
    const std::pair<std::string, std::string> refused[] = {
        {"", notJSON},
        {"{,}", notJSON},
        {"{\"a\": 1,}", notJSON},
        {"// mine\n{}", notJSON},
        {"{\"a\": 1, \"a\": 2}", notJSON},
        {"[1]", notJSON},
        {"\"text\"", notJSON},
        {"{\"a\": [12345678901234567890]}", holds("a number that writing it again would change")},
        {"{\"hooks\": \"mine\"}", holds("`hooks` that are not an object")},
        {"{\"hooks\": [1]}", holds("`hooks` that are not an object")},
        {"{\"hooks\": {\"Stop\": {\"a\": 1}}}", holds("hooks for Stop that are not a list")},
        {R"({"hooks":{"Stop":[{"hooks":[{"statusMessage":"fennimark-managed"},{"command":"/mine"}]}]}})",
         holds("another hook inside the managed entry for Stop")},
    };
    InMemoryFileSnapshot disk;
    for (const auto& [text, note] : refused) {
        disk.files["/p/.claude/settings.json"] = text;
        EXPECT_EQ(ClaudeCodeMaterializer::plan(emptyInput(), disk, {}, "/emit"),
                  (MaterializationPlan{"Claude Code", {}, {note}}))
            << text;
    }
    for (const std::string text :
         {"{}", "{\"hooks\": null}", "{\"hooks\": []}", "{\"hooks\": {\"Stop\": null}}", "{\"a\": 1.50}"}) {
        disk.files["/p/.claude/settings.json"] = text;
        const auto made = ClaudeCodeMaterializer::plan(emptyInput(), disk, {}, "/emit");
        EXPECT_EQ(writeTo(made, "/p/.claude/settings.json"),
                  (WriteFile{"/p/.claude/settings.json",
                             ProviderJSON::serialize(
                                 ProviderHooks::mergeClaudeSettings(*JSONValue::parse(text), "/emit"), true) +
                                 "\n",
                             {WriteCondition::SameText{text}}}));
    }
}

}  // namespace
}  // namespace tarvo
