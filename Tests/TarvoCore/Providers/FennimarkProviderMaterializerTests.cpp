#include "Providers/FennimarkProviderMaterializer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "Providers/InMemoryFileSnapshot.hpp"
#include "Providers/ManagedArtifact.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Every file's text by its path below the directory; of a link, where it leads.
std::map<std::string, std::string> contents(const fs::path& directory) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const auto name = entry.path().lexically_relative(directory).native();
        if (entry.is_symlink()) {
            found[name] = "-> " + fs::read_symlink(entry.path()).native();
        } else if (entry.is_regular_file()) {
            found[name] = textOf(entry.path());
        }
    }
    return found;
}

class FennimarkProviderMaterializerTests : public testing::Test {
  protected:
    FennimarkProviderMaterializerTests() {
        write(".git/HEAD", "");
        write(".fennimark/agents/reviewer.md", "---\nname: reviewer\ndescription: Reviews\n---\nReview.");
        write(".fennimark/agents/own.md", "---\nname: own\ndescription: Own\n---\nOurs.");
        write(".fennimark/skills/lint/SKILL.md", "---\nname: lint\ndescription: Lints\n---\nLint.");
        write(".fennimark/memory/rules.md", "Be brief.");
    }

    void write(const fs::path& name, const std::string& text) const {
        const auto file = project / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    std::vector<MaterializationExecutor::Outcome> materialize(bool preferSymlinks = false) const {
        const auto root = RootDirectory::open(project.path());
        EXPECT_TRUE(root);
        const auto input = FennimarkProviderMaterializer::resolveInput(
            {.cwd = project / ".fennimark", .homeDirectory = "/nonexistent"}, FennimarkFileSystem::live());
        EXPECT_EQ(input.projectRoot, project.path());
        return FennimarkProviderMaterializer::materialize(input, {.preferSymlinks = preferSymlinks}, "/emit",
                                                          *root);
    }

    TemporaryDirectory project;
};

TEST_F(FennimarkProviderMaterializerTests, BothPlansInTheirOrder) {
    ProviderResolvedInput input;
    input.projectRoot = "/p";
    const auto plans = FennimarkProviderMaterializer::plans(input, InMemoryFileSnapshot(), {}, std::nullopt);
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans[0].provider, "Claude Code");
    EXPECT_EQ(plans[1].provider, "Codex");
}

TEST_F(FennimarkProviderMaterializerTests, ASecondRunChangesNothingAndAPersonsFilesStay) {
    write(".claude/agents/own.md", "Mine.");
    write("CLAUDE.md", "Mine too.\r\n");
    write(".claude/settings.json", R"({"hooks": {"Stop": [{"hooks": []}]}, "z": 1})");
    const auto first = materialize();
    ASSERT_EQ(first.size(), 2);
    const auto files = contents(project.path());
    EXPECT_EQ(files.at(".claude/agents/own.md"), "Mine.");
    EXPECT_TRUE(files.at("CLAUDE.md").starts_with("Mine too.\r\n\n<!-- fennimark:start -->"));
    EXPECT_TRUE(ManagedArtifact::isManaged(files.at(".claude/agents/reviewer.md")));
    EXPECT_TRUE(ManagedArtifact::isManaged(files.at(".claude/skills/lint/SKILL.md")));
    EXPECT_TRUE(ManagedArtifact::isManaged(files.at(".agents/skills/lint/SKILL.md")));
    EXPECT_EQ(files.at(".claude/settings.json").find("\"z\" : 1\n}\n"),
              files.at(".claude/settings.json").size() - 10);
    EXPECT_TRUE(files.contains("AGENTS.md"));

    const auto second = materialize();
    for (std::size_t provider = 0; provider < 2; ++provider) {
        EXPECT_FALSE(first[provider].applied.empty());
        EXPECT_EQ(first[provider].failed, std::vector<std::string>{});
        EXPECT_EQ(second[provider].applied, std::vector<std::string>{});
        EXPECT_EQ(second[provider].failed, std::vector<std::string>{});
        EXPECT_EQ(second[provider].notes, first[provider].notes);
    }
    EXPECT_EQ(contents(project.path()), files);
}

TEST_F(FennimarkProviderMaterializerTests, InstructionsOfOneProviderThatLinkToTheOthers) {
    for (const auto& [link, target] :
         {std::pair("CLAUDE.md", "AGENTS.md"), std::pair("AGENTS.md", "CLAUDE.md")}) {
        fs::remove(project / link);
        write(target, "Mine.\n");
        fs::create_symlink(target, project / link);
        for (const auto& outcome : materialize())
            EXPECT_EQ(outcome.failed, std::vector<std::string>{}) << link;
        for (const auto& name : {link, target}) {
            EXPECT_FALSE(fs::is_symlink(project / name)) << link;
            EXPECT_TRUE(textOf(project / name).starts_with("Mine.\n\n<!-- fennimark:start -->")) << link;
        }
    }
}

TEST_F(FennimarkProviderMaterializerTests, CopiesAndLinksGiveWayToEachOther) {
    const auto source = project / ".fennimark/agents/reviewer.md";
    const auto sourceText = textOf(source);
    const auto copied = (static_cast<void>(materialize()), contents(project.path()));
    static_cast<void>(materialize(true));
    EXPECT_EQ(fs::read_symlink(project / ".claude/agents/reviewer.md"), source);
    EXPECT_EQ(fs::read_symlink(project / ".agents/skills/lint/SKILL.md"),
              project / ".fennimark/skills/lint/SKILL.md");
    for (const auto& outcome : materialize(true)) EXPECT_EQ(outcome.applied, std::vector<std::string>{});
    static_cast<void>(materialize());
    EXPECT_EQ(contents(project.path()), copied);
    EXPECT_EQ(textOf(source), sourceText);
}

}  // namespace
}  // namespace tarvo
