#include "MCP/Tools/MCPRepositoryToolLogic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "MCP/Tools/MCPWorktreeBindingProbe.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

/// Files by their paths; their directories are there because they are.
class PaperDisk {
  public:
    explicit PaperDisk(std::map<std::string, std::string> files) : files_(std::move(files)) {}

    [[nodiscard]] MCPGitLayoutFileSystem filesystem() {
        return {
            .contents = [this](const std::string& path) -> std::optional<std::string> {
                ++reads[path];
                const auto file = files_.find(path);
                return file != files_.end() ? std::optional(file->second) : std::nullopt;
            },
            .kind = [this](const std::string& path) -> std::optional<MCPGitPathKind> {
                ++looks[path];
                if (files_.count(path) != 0) return MCPGitPathKind::file;
                const auto below = files_.lower_bound(path + "/");
                const bool isDirectory = below != files_.end() && below->first.starts_with(path + "/");
                return isDirectory ? std::optional(MCPGitPathKind::directory) : std::nullopt;
            },
            .entries =
                [this](const std::string& path) {
                    std::vector<std::string> names;
                    for (const auto& [file, text] : files_) {
                        if (!file.starts_with(path + "/")) continue;
                        auto name = file.substr(path.size() + 1);
                        name = name.substr(0, name.find('/'));
                        if (names.empty() || names.back() != name) names.push_back(name);
                    }
                    std::reverse(names.begin(), names.end());
                    return names;
                },
            .canonicalize =
                [](const std::string& path) { return path.starts_with("/link/") ? path.substr(5) : path; }};
    }

    std::map<std::string, int> reads;
    std::map<std::string, int> looks;

  private:
    std::map<std::string, std::string> files_;
};

std::map<std::string, std::string> layout() {
    return {{"/r/.git/HEAD", "ref: refs/heads/main\n"},
            {"/r/src/x", ""},
            {"/r/.git/worktrees/b/gitdir", "/w/b/.git\n"},
            {"/r/.git/worktrees/b/HEAD", "0123456789abcdef0123456789abcdef01234567\n"},
            {"/r/.git/worktrees/a/gitdir", "/w/a/.git\n"},
            {"/r/.git/worktrees/a/HEAD", "ref: refs/heads/fix/a\n"},
            {"/r/.git/worktrees/a/locked", "in use\n"},
            {"/r/.git/worktrees/gone/gitdir", "/w/gone/.git\n"},
            {"/r/.git/worktrees/gone/HEAD", "ref: refs/heads/gone\n"},
            {"/r/.git/worktrees/gone/locked", "\n"},
            {"/r/.git/worktrees/broken/HEAD", "x"},
            {"/w/a/.git", "gitdir: /r/.git/worktrees/a\n"},
            {"/w/b/.git", "gitdir: ../../r/.git/worktrees/b"},
            {"/w/b/sub/y", ""},
            {"/sub/.git", "gitdir: /r/.git/modules/sub\n"},
            {"/bad/.git", "hello"},
            {"/nul/.git", std::string("gitdir: /r\0/.git/worktrees/a", 28)},
            {"/none/z", ""}};
}

MCPRepositorySessionOrigin origin(std::string title, std::string workingDirectory) {
    return {UUID{}, std::move(title), std::nullopt, std::nullopt, std::move(workingDirectory)};
}

struct SeatedSessions final : MCPRepositoryReading {
    std::vector<MCPRepositorySessionOrigin> origins;
    std::vector<MCPRepositorySessionOrigin> sessionOrigins(const UUID& id) override {
        return id == workspace ? origins : std::vector<MCPRepositorySessionOrigin>();
    }
};

MCPCallerIdentity reader() {
    MCPCallerIdentity identity;
    identity.workspaceID = workspace;
    identity.scopeResolution = MCPScopeResolution::pinnedToAgent;
    return identity;
}

TEST(MCPGitLayoutProbeTests, ADirectoryIsLocatedByTheNearestGit) {
    PaperDisk disk(layout());
    const auto filesystem = disk.filesystem();
    using Location = MCPGitRepositoryLocation;
    using Failure = MCPGitDiscoveryFailure;
    const std::pair<const char*, Location> found[] = {
        {"/r", {"/r", "/r", false}},
        {"/r/src/", {"/r", "/r", false}},
        {"/w/a", {"/r", "/w/a", true}},
        {"/w/b/sub", {"/r", "/w/b", true}},
    };
    for (const auto& [directory, location] : found) {
        const auto located = MCPGitLayoutProbe::locate(directory, filesystem);
        ASSERT_TRUE(located) << directory;
        EXPECT_EQ(*located, location) << directory;
    }
    std::string deep = "/none";
    for (int i = 0; i < 5000; ++i) deep += "/d";
    const std::pair<std::string, Failure> failures[] = {
        {"/none", Failure::notAGitWorkingTree},  {"relative", Failure::notAGitWorkingTree},
        {"", Failure::notAGitWorkingTree},       {"/", Failure::notAGitWorkingTree},
        {deep, Failure::notAGitWorkingTree},     {"/bad", Failure::unreadableGitPointer},
        {"/nul", Failure::unreadableGitPointer}, {"/sub", Failure::unsupportedGitLayout},
    };
    for (const auto& [directory, reason] : failures) {
        const auto located = MCPGitLayoutProbe::locate(directory, filesystem);
        ASSERT_FALSE(located) << directory;
        EXPECT_EQ(located.error(), reason) << directory;
    }
}

TEST(MCPGitLayoutProbeTests, PathsAndHeadsAreReadByTheirForm) {
    using namespace MCPGitLayoutProbe;
    EXPECT_EQ(repositoryPath("/a/b/.git/worktrees/x"), "/a/b");
    EXPECT_EQ(repositoryPath("/.git/worktrees/x"), "/");
    for (const char* other :
         {"/a/.git", "/a/.git/worktrees", "/a/.git/worktrees/", "/a/.git/modules/x", "/a/git/worktrees/x",
          "/a/.git/worktrees/x/y", "/a/.git/worktrees/..", "worktrees/x", ""})
        EXPECT_FALSE(repositoryPath(other)) << other;
    EXPECT_EQ(parseHead("ref:  refs/heads/a/b \n"), "a/b");
    for (const char* other : {"0123", "ref: refs/tags/x", "ref: refs/heads/", "", "refs/heads/x"})
        EXPECT_FALSE(parseHead(other)) << other;
    EXPECT_EQ(checkoutPath(" /w/a/.git\n"), "/w/a");
    EXPECT_EQ(checkoutPath("/w/a"), "/w/a");
}

TEST(MCPGitLayoutProbeTests, ALockWhoseReasonIsTooLongIsStillALock) {
    const TemporaryDirectory directory;
    const auto entry = directory / ".git/worktrees/a";
    std::filesystem::create_directories(entry);
    std::ofstream(entry / "gitdir") << "/w/a/.git\n";
    std::ofstream(entry / "locked") << std::string(MCPGitLayoutFileSystem::maxFileBytes + 1, 'x');
    const auto records =
        MCPGitLayoutProbe::worktrees(directory.path().native(), MCPGitLayoutFileSystem::live());
    ASSERT_EQ(records.size(), 2U);
    EXPECT_TRUE(records[1].isLocked);
    EXPECT_FALSE(records[1].lockReason);
}

TEST(MCPGitLayoutProbeTests, TheLiveDiskBlocksOnNothingAndReadsNothingLarge) {
    const TemporaryDirectory directory;
    const auto filesystem = MCPGitLayoutFileSystem::live();
    const auto in = [&](const char* name) {
        std::filesystem::create_directories(directory / name);
        return (directory / name).native();
    };
    const auto reasonOf = [&](const std::string& path) {
        return MCPGitLayoutProbe::locate(path, filesystem).error();
    };
    std::ofstream(in("large") + "/.git") << "gitdir: /r/.git/worktrees/" << std::string(10 << 20, 'x');
    EXPECT_EQ(reasonOf(in("large")), MCPGitDiscoveryFailure::unreadableGitPointer);
    ASSERT_EQ(::mkfifo((in("fifo") + "/.git").c_str(), 0600), 0);
    EXPECT_FALSE(filesystem.contents(in("fifo") + "/.git"));
    EXPECT_EQ(reasonOf(in("fifo")), MCPGitDiscoveryFailure::notAGitWorkingTree);
    std::filesystem::create_symlink(".git", in("loop") + "/.git");
    EXPECT_EQ(reasonOf(in("loop")), MCPGitDiscoveryFailure::notAGitWorkingTree);
}

TEST(MCPWorktreeBindingProbeTests, ASessionIsBoundToTheCheckoutThatItsDirectoryIs) {
    PaperDisk disk(layout());
    const auto readFile = disk.filesystem().contents;
    const auto bindingOf = [&](const char* directory) {
        return MCPWorktreeBindingProbe::binding(directory, readFile);
    };
    EXPECT_EQ(bindingOf("/r/"), (MCPWorktreeBinding{"/r", "/r", "main"}));
    EXPECT_EQ(bindingOf(" /w/a"), (MCPWorktreeBinding{"/w/a", "/r", "fix/a"}));
    EXPECT_EQ(bindingOf("/w/b"), (MCPWorktreeBinding{"/w/b", "/r", std::nullopt}));
    EXPECT_EQ(bindingOf("/sub"), (MCPWorktreeBinding{"/sub", std::nullopt, std::nullopt}));
    for (const char* none : {"/w/b/sub", "/bad", "/nul", "relative", "", "/"})
        EXPECT_FALSE(bindingOf(none)) << none;
}

TEST(MCPRepositoryToolLogicTests, SessionsAreFoundInTheirWorktreesAndEveryFileIsReadOnce) {
    PaperDisk disk(layout());
    SeatedSessions sessions;
    sessions.origins = {origin("one", "/r/src"),    origin("two", "/w/a"),  origin("three", "/w/a"),
                        origin("four", "/w/b/sub"), origin("five", "/sub"), origin("six", "/r")};
    const auto identity = reader();
    const auto outcome =
        MCPRepositoryToolLogic::call("repo_list", {}, &identity, &sessions, disk.filesystem());
    for (const auto& [path, count] : disk.reads) EXPECT_EQ(count, 1) << path;
    for (const auto& [path, count] : disk.looks) EXPECT_EQ(count, 1) << path;

    ASSERT_NE(outcome.payload(), nullptr);
    const JSONValue answer(*outcome.payload());
    EXPECT_EQ(answer["count"]->asInt(), 1);
    EXPECT_EQ(answer["missingCheckoutCount"]->asInt(), 1);
    EXPECT_EQ(*answer["resolved"]->stringValue(), "pinned_to_agent");
    EXPECT_EQ(*answer["discoveredFrom"]->stringValue(), "live session working directories");
    EXPECT_EQ(*(*answer["unresolvedSessions"]->arrayValue())[0]["reason"]->stringValue(),
              "unsupported_git_layout");
    std::string told;
    for (const auto& worktree : *(*answer["repositories"]->arrayValue())[0]["worktrees"]->arrayValue()) {
        told += *worktree["path"]->stringValue() +
                (worktree["isDetachedHead"]->boolValue() == true ? " detached" : "") +
                (worktree["isLocked"]->boolValue() == true ? " locked" : "") +
                (worktree["lockReason"]->isNull() ? "" : " why") +
                (worktree["isPresent"]->boolValue() == true ? ":" : " gone:");
        for (const auto& session : *worktree["sessions"]->arrayValue())
            told += " " + *session["title"]->stringValue();
        told += "\n";
    }
    EXPECT_EQ(told, "/r: one six\n/w/a locked why: two three\n/w/b detached: four\n/w/gone locked gone:\n");
}

TEST(MCPRepositoryToolLogicTests, AListIsNarrowedByItsArgumentsAndRefusalsSayWhatTheyMean) {
    PaperDisk disk(layout());
    SeatedSessions sessions;
    sessions.origins = {origin("one", "/r")};
    auto identity = reader();
    const auto ask = [&](const char* tool, const JSONObject& arguments) {
        return MCPRepositoryToolLogic::call(tool, arguments, &identity, &sessions, disk.filesystem());
    };
    const auto hidden = ask("worktree_list", {{"includeMissing", false}, {"repositoryPath", "/link/r"}});
    ASSERT_NE(hidden.payload(), nullptr);
    EXPECT_EQ(hidden.payload()->find("count")->asInt(), 3);
    EXPECT_EQ(hidden.payload()->find("missingCheckoutCount")->asInt(), 1);
    EXPECT_EQ(ask("worktree_list", {}).payload()->find("count")->asInt(), 4);
    EXPECT_EQ(ask("repo_list", {{"repositoryPath", "/x"}}).payload()->find("count")->asInt(), 0);

    const std::pair<JSONObject, std::string> refusals[] = {
        {{{"workspaceId", "x"}}, "workspaceId must be a workspace UUID."},
        {{{"repositoryPath", 1}}, "repositoryPath must be a filesystem path string."},
        {{{"repositoryPath", "/x"}},
         "No repository at /x was discovered in this workspace. This does NOT mean the repository has no "
         "worktrees "
         "— it means no session in this workspace is open inside it. " +
             std::string(MCPRepositoryToolLogic::discoveryDetail)},
        {{{"workspaceId", UUID{}.text()}},
         "This agent is scoped to workspace " + workspace.text() +
             " and may not read repositories in workspace " + UUID{}.text() +
             ", which belongs to another workspace."},
    };
    for (const auto& [arguments, words] : refusals) {
        const auto outcome = ask("worktree_list", arguments);
        ASSERT_NE(outcome.errorMessage(), nullptr);
        EXPECT_EQ(*outcome.errorMessage(), words);
    }
    identity.workspaceID.reset();
    EXPECT_NE(ask("repo_list", {}).errorMessage()->find("no resolvable workspace"), std::string::npos);
    EXPECT_EQ(
        *MCPRepositoryToolLogic::call("repo_list", {}, nullptr, &sessions, disk.filesystem()).errorMessage(),
        "Unknown agent.");
}

}  // namespace
}  // namespace tarvo
