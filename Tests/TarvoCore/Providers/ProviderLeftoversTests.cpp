#include "Providers/ProviderLeftovers.hpp"

#include <gtest/gtest.h>

#include "Configuration/FennimarkMarkers.hpp"
#include "Configuration/MarkerBlockMerge.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Leftover = ProviderLeftovers::Leftover;

class ProviderLeftoversTests : public testing::Test {
  protected:
    void put(const std::string& name, std::string_view text) const {
        ASSERT_TRUE(createDirectories((directory / name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(directory / name, text));
    }
    [[nodiscard]] std::string content(const std::string& name) const {
        return readFile(directory / name, 1 << 20).value_or("(unreadable)");
    }
    [[nodiscard]] std::vector<Leftover> find(const std::vector<std::string>& written = {}) const {
        MaterializationExecutor::Outcome outcome;
        for (const auto& name : written) outcome.skipped.push_back((root.path() / name).native());
        return ProviderLeftovers::find({outcome}, root);
    }

    TemporaryDirectory directory;
    RootDirectory root = RootDirectory::open(directory.path()).value();
    const std::string managed = "---\n---\n" + std::string(FennimarkMarkers::managedHeader) + "\n";
    const std::string block = MarkerBlockMerge::block("old words");
};

TEST_F(ProviderLeftoversTests, AreWhatIsOursAndNoPlanWrites) {
    for (const auto* name : {".claude/agents/kept.md", ".claude/agents/lost.md", ".claude/agents/no.txt",
                             ".claude/skills/lost/SKILL.md", ".agents/skills/lost/SKILL.md"})
        put(name, managed);
    put(".claude/agents/mine.md", "mine");
    // What only quotes the line is a person's.
    put(".claude/agents/quoting.md", "---\nname: quoting\n---\nThey begin so:\n" + managed);
    put(".claude/agents/without-header.md", std::string(FennimarkMarkers::managedHeader));
    put(".agents/skills/mine/SKILL.md", "mine");
    put("CLAUDE.md", "mine");
    put("AGENTS.md", block);
    put("AGENTS.override.md", block + "\n" + block);
    fs::create_directory(directory / ".fennimark");
    put(".fennimark/there.md", "there");
    const auto agents = directory / ".claude/agents";
    fs::create_symlink(directory / ".fennimark/gone.md", agents / "by-link.md");
    fs::create_symlink(directory / ".fennimark/there.md", agents / "live-link.md");
    fs::create_symlink(directory / "gone.md", agents / "a-persons-link.md");
    EXPECT_EQ(find({".claude/agents/kept.md"}),
              (std::vector<Leftover>{{agents / "by-link.md"},
                                     {agents / "lost.md"},
                                     {directory / ".claude/skills/lost/SKILL.md"},
                                     {directory / ".agents/skills/lost/SKILL.md"},
                                     {directory / "AGENTS.md", Leftover::Kind::block}}));
}

TEST_F(ProviderLeftoversTests, GoWithWhatHeldThemAloneUnlessAPersonTookThemOver) {
    put(".claude/agents/lost.md", managed);
    put(".claude/agents/taken.md", managed);
    put(".claude/skills/alone/SKILL.md", managed);
    put(".claude/skills/beside/SKILL.md", managed);
    put(".claude/skills/beside/notes.md", "mine");
    put("CLAUDE.md", block + "\n");
    put("AGENTS.md", "mine\n\n" + block + "\nalso mine");
    const auto found = find();
    put(".claude/agents/taken.md", "mine now");
    const auto outcome = ProviderLeftovers::remove(found, root);
    EXPECT_EQ(outcome.failed, std::vector<std::string>{});
    EXPECT_EQ(outcome.skipped, std::vector<std::string>{(directory / ".claude/agents/taken.md").native()});
    EXPECT_EQ(outcome.applied.size(), 5U);
    EXPECT_FALSE(fs::exists(directory / ".claude/agents/lost.md"));
    EXPECT_EQ(content(".claude/agents/taken.md"), "mine now");
    EXPECT_FALSE(fs::exists(directory / ".claude/skills/alone"));
    EXPECT_FALSE(fs::exists(directory / ".claude/skills/beside/SKILL.md"));
    EXPECT_EQ(content(".claude/skills/beside/notes.md"), "mine");
    EXPECT_FALSE(fs::exists(directory / "CLAUDE.md"));
    EXPECT_EQ(content("AGENTS.md"), "mine\n\n\nalso mine");
    EXPECT_EQ(find(), std::vector<Leftover>{});
}

TEST_F(ProviderLeftoversTests, AreNotLookedForBehindALink) {
    const TemporaryDirectory outside;
    ASSERT_TRUE(writeFileAtomically(outside / "lost.md", managed));
    fs::create_directory(directory / ".claude");
    fs::create_directory_symlink(outside.path(), directory / ".claude/agents");
    EXPECT_EQ(find(), std::vector<Leftover>{});
    const auto outcome = ProviderLeftovers::remove({{directory / ".claude/agents/lost.md"}}, root);
    EXPECT_TRUE(outcome.applied.empty());
    EXPECT_TRUE(fs::exists(outside / "lost.md"));
}

}  // namespace
}  // namespace tarvo
