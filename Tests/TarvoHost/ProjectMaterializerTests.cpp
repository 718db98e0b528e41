#include "TarvoHost/ProjectMaterializer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class ProjectMaterializing : public testing::Test {
  protected:
    ProjectMaterializing() {
        fs::create_directories(home());
        put("home/.fennimark/memory/habits.md", "My habits.");
        put("project/.git/HEAD", "ref: refs/heads/main\n");
        put("project/.fennimark/agents/reviewer.md",
            "---\nname: reviewer\ndescription: Reviews\n---\nYou review.\n");
    }

    [[nodiscard]] fs::path home() const { return directory / "home"; }
    [[nodiscard]] fs::path project() const { return directory / "project"; }
    void put(const fs::path& name, std::string_view text) {
        ASSERT_TRUE(createDirectories((directory / name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(directory / name, text));
    }
    std::string text(const fs::path& name) {
        return readFile(directory / name, 1 << 20).value_or("(unreadable)");
    }
    static std::size_t appliedCount(const ProjectMaterializer::Outcomes& outcomes) {
        std::size_t count = 0;
        for (const auto& each : outcomes) count += each.applied.size();
        return count;
    }

    /// As `tarvo materialize --prune` does it.
    static Result<MaterializationExecutor::Outcome, std::string> prune(const ProjectMaterializer& maker,
                                                                       const fs::path& cwd) {
        const auto input = maker.resolve(cwd);
        const auto leftovers = maker.leftovers(input, maker.preview(input).value());
        return maker.prune(input, leftovers.value());
    }

    TemporaryDirectory directory;
    const ProjectMaterializer materializer{{.home = home()}};
};

TEST_F(ProjectMaterializing, WritesForASessionAnywhereInTheProjectAndThenNothingMore) {
    fs::create_directories(project() / "deep/inside");
    const auto outcomes = materializer.materialize(project() / "deep/inside");
    ASSERT_TRUE(outcomes);
    ASSERT_EQ(outcomes->size(), 2U);
    EXPECT_EQ(outcomes->front().provider, "Claude Code");
    EXPECT_NE(text("project/.claude/agents/reviewer.md").find("You review."), std::string::npos);
    EXPECT_NE(text("project/AGENTS.md").find("My habits."), std::string::npos);
    EXPECT_FALSE(fs::exists(project() / "deep/inside/.claude"));
    EXPECT_EQ(appliedCount(materializer.materialize(project()).value()), 0U);
}

TEST_F(ProjectMaterializing, KnowsTheHomeByEveryWayThatLeadsToIt) {
    fs::create_directory_symlink(home(), directory / "way");
    put("home/.git/HEAD", "");
    const ProjectMaterializer byTheWay({.home = directory / "way"});
    for (const ProjectMaterializer* maker : {&materializer, &byTheWay}) {
        for (const auto& place : {home(), directory / "way", directory.path(), fs::path("/")})
            EXPECT_FALSE(maker->materialize(place)) << place;
        // A repository at the home is not taken for the project of what lies below.
        fs::create_directories(home() / "notes");
        EXPECT_EQ(maker->projectRoot(directory / "way/notes"), fs::canonical(home() / "notes"));
    }
    EXPECT_FALSE(fs::exists(home() / "AGENTS.md"));
}

TEST_F(ProjectMaterializing, TakesTheLayersThatAreHandedIn) {
    put("org/agents/reviewer.md", "---\nname: reviewer\ndescription: Ours\n---\nCompany rules.\n");
    put("builtin/agents/helper.md", "---\nname: helper\ndescription: Helps\n---\nYou help.\n");
    const ProjectMaterializer layered(
        {.home = home(), .orgLayerRoot = directory / "org", .builtinDefaultsRoot = directory / "builtin"});
    ASSERT_TRUE(layered.materialize(project()));
    EXPECT_NE(text("project/.claude/agents/reviewer.md").find("Company rules."), std::string::npos);
    EXPECT_NE(text("project/.claude/agents/helper.md").find("You help."), std::string::npos);
}

TEST_F(ProjectMaterializing, KnowsWhatItCannotReadInEveryLayer) {
    put("org/agents/theirs.md", "---\nname: theirs\ndescription: d\n---\np");
    put("home/.git/HEAD", "");
    put("home/a/.fennimark/agents/above.md", "---\nname: above\ndescription: d\n---\np");
    const auto notes = home() / "a/notes";
    fs::create_directories(notes);
    const ProjectMaterializer layered({.home = home(), .orgLayerRoot = directory / "org"});
    ASSERT_TRUE(layered.materialize(notes));
    EXPECT_TRUE(fs::exists(notes / ".claude/agents/above.md"));
    EXPECT_TRUE(layered.sources(layered.resolve(notes)).unreadable().empty());
    put("org/agents/theirs.md", "\xFF");
    EXPECT_FALSE(prune(layered, notes));
    fs::remove_all(directory / "org");
    EXPECT_FALSE(prune(layered, notes));
    fs::create_directory(directory / "org");
    fs::remove_all(home() / "a/.fennimark/agents");
    put("home/a/.fennimark/agents", "a file");
    EXPECT_FALSE(prune(layered, notes));
    fs::remove(home() / "a/.fennimark/agents");
    EXPECT_TRUE(prune(layered, notes));
    EXPECT_FALSE(fs::exists(notes / ".claude/agents/above.md"));
}

TEST_F(ProjectMaterializing, PrunesOnlyWhenEverySourceCouldBeRead) {
    ASSERT_TRUE(materializer.materialize(project()));
    put("project/.fennimark/agents/reviewer.md", "\xFF");
    EXPECT_FALSE(prune(materializer, project()));
    EXPECT_TRUE(fs::exists(project() / ".claude/agents/reviewer.md"));
    fs::remove(project() / ".fennimark/agents/reviewer.md");
    for (const auto* inTheWay : {".fennimark", ".fennimark/agents", ".fennimark/skills"}) {
        // A directory that cannot be looked into reads as an empty one, and is none.
        const auto aside = directory / "aside";
        const bool exists = fs::exists(project() / inTheWay);
        if (exists) fs::rename(project() / inTheWay, aside);
        fs::create_symlink("nowhere", project() / inTheWay);
        EXPECT_EQ(materializer.sources(materializer.resolve(project())).unreadable().size(), 1U) << inTheWay;
        EXPECT_FALSE(prune(materializer, project())) << inTheWay;
        fs::remove(project() / inTheWay);
        if (exists) fs::rename(aside, project() / inTheWay);
    }
    EXPECT_EQ(prune(materializer, project()).value().applied.size(), 1U);
    EXPECT_FALSE(fs::exists(project() / ".claude/agents/reviewer.md"));
}

}  // namespace
}  // namespace tarvo
