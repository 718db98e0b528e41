#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "GitGround.hpp"

namespace tarvo {
namespace {

/// The real git, with something happening before a command of it that begins so.
class MeddlingRunner final : public GitRunner {
  public:
    MeddlingRunner(GitRunner& real, GitArguments before, int atCount, std::function<void()> meddle)
        : real_(real), before_(std::move(before)), countdown_(atCount), meddle_(std::move(meddle)) {}

    Result<GitInvocationResult, GitError> run(const GitArguments& arguments,
                                              const std::filesystem::path& in) override {
        const bool isIt = arguments.size() >= before_.size() &&
                          std::equal(before_.begin(), before_.end(), arguments.begin());
        if (isIt && --countdown_ == 0) meddle_();
        return real_.run(arguments, in);
    }

  private:
    GitRunner& real_;
    GitArguments before_;
    int countdown_;
    std::function<void()> meddle_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(WorktreeCleanupDecisionTests, ReasonsAddUpAndALockComesFirst) {
    using Decision = WorktreeCleanupDecision;
    using Reason = WorktreeRetentionReason;
    const auto decide = [](WorktreeCleanliness cleanliness, bool isLocked, bool elapsed) {
        return Decision::decide(cleanliness, isLocked, elapsed).choice;
    };
    EXPECT_EQ(decide({true, true, 3}, true, true), decltype(Decision::choice)(Decision::Locked{}));
    EXPECT_EQ(decide({false, true, 3}, false, true),
              decltype(Decision::choice)(
                  Decision::KeepOrDiscard{Reason::untrackedFiles | Reason::commitsBeyondBase}));
    EXPECT_EQ(decide({true, false, std::nullopt}, false, false),
              decltype(Decision::choice)(
                  Decision::KeepOrDiscard{Reason::uncommittedChanges | Reason::aheadCountUnavailable}));
    EXPECT_EQ(decide({false, false, 0}, false, true), decltype(Decision::choice)(Decision::AutoRemovable{}));
    EXPECT_EQ(decide({false, false, 0}, false, false),
              decltype(Decision::choice)(Decision::RetainedWithinPeriod{}));
}

TEST(WorktreeSweepTests, OnlyWhatIsOldAndHoldsNothingGoes) {
    GitGround ground;
    const auto old = ground.make("old");
    const auto young = ground.make("young");
    const auto locked = ground.make("locked");
    ground.git("worktree add -q ../outside");
    ground.git("branch -q --no-track mine main");
    ground.git("worktree add -q .fennimark/worktrees/mine mine");
    const auto outside = ground.repository.parent_path() / "outside";
    ASSERT_TRUE(ground.service.lock(locked.path, std::nullopt, ground.repository));
    for (const auto& path : {old.path, locked.path, outside, ground.repository / ".fennimark/worktrees/mine"})
        GitGround::age(path);
    // Ignored files are no reason to stay.
    ground.write(".git/info/exclude", "*.o\n");
    std::ofstream(old.path / "x.o") << "x";
    GitGround::age(old.path);

    const auto dry = ground.sweep(ground.runner, true);
    EXPECT_EQ(dry.removed.size(), 2U);
    EXPECT_TRUE(std::filesystem::exists(old.path));

    const auto outcome = ground.sweep(ground.runner);
    EXPECT_EQ(outcome.removed, dry.removed);
    EXPECT_EQ(outcome.skippedLocked, (std::vector{locked.path}));
    EXPECT_EQ(outcome.retainedWithinPeriod, (std::vector{young.path}));
    EXPECT_TRUE(outcome.pending.empty());
    EXPECT_FALSE(std::filesystem::exists(old.path));
    EXPECT_TRUE(std::filesystem::exists(outside / "README"));
    // Its own branch goes with it, one of another name does not.
    const auto branches = ground.git("branch --format='%(refname:short)'");
    EXPECT_EQ(branches.find("worktree-old"), std::string::npos) << branches;
    EXPECT_NE(branches.find("mine"), std::string::npos) << branches;
}

/// Something done in a worktree, as words of a shell, and what is told of it then.
struct Loss {
    const char* name;
    const char* done;
    const char* told;
};

TEST(WorktreeSweepTests, EachKindOfLossIsToldAndNothingIsRemoved) {
    const std::vector<Loss> losses{
        {"change", "echo b > file", "1 uncommitted changes: file"},
        {"staged", "echo b > file; git add file; git checkout -q HEAD -- . ; echo c > file; git add file",
         "1 uncommitted changes: file"},
        {"rename", "git mv file moved", "uncommitted changes: file, moved"},
        {"untracked", "mkdir d; echo b > 'd/new file'", "1 untracked files: d/new file"},
        {"assumeUnchanged", "git update-index --assume-unchanged file; echo b > file",
         "uncommitted changes: file"},
        {"skipWorktree", "git update-index --skip-worktree file; echo b > file", "uncommitted changes: file"},
        {"commit", "echo b > file; git commit -qam more", "1 commits on no other branch"},
        {"detached", "git checkout -q --detach; echo b > file; git commit -qam detached",
         "1 commits on no other branch"},
        {"orphan", "git checkout -q --orphan empty; git rm -rqf --cached . ; git clean -qfd",
         "could not be found out"},
        {"stash", "echo b > file; git stash -q", "a stash made in it: WIP on worktree-stash"},
        {"detachedStash", "git checkout -q --detach; echo b > file; git stash -q",
         "a stash made in it: WIP on (no branch)"},
        {"merge",
         "git checkout -q -b o; git commit -q --allow-empty -m o; git checkout -q worktree-merge; "
         "git merge -q --no-ff --no-commit o",
         "a merge that is not finished"},
        {"bisect", "git bisect start -q", "a bisect that is not finished"},
        {"submoduleFiles",
         "git submodule -q update --init; echo s > lib/README; git -C lib -c user.name=t -c "
         "user.email=t@e.org stash -q; echo b > lib/README; echo b > lib/new",
         "1 uncommitted changes: README; 1 untracked files: new; 2 commits that no remote has; stashes"},
        {"submoduleGone", "git submodule -q update --init; git submodule -q deinit -f lib",
         "not checked out"},
        {"submoduleReset",
         "git submodule -q update --init; git -C lib -c user.name=t -c user.email=t@e.org commit -q "
         "--allow-empty -m x; git -C lib reset -q --hard HEAD~1",
         "1 commits that no remote has"},
        {"leftBehind",
         "git checkout -q --detach; git commit -q --allow-empty -m x; git checkout -q worktree-leftBehind",
         "1 commits that only its reflog remembers"},
        {"reset", "echo b > file; git commit -qam x; git reset -q --hard HEAD~1",
         "1 commits that only its reflog remembers"},
        {"ignoredClone",
         "git clone -q . out/clone; cd out/clone; git -c user.name=t -c user.email=t@e.org commit -q "
         "--allow-empty -m x",
         "ignoredClone/out/clone: 1 commits that no remote has"},
        {"ignoredBare", "git init -q --bare out/bare", "out/bare holds could not be found out"},
        {"ignoredWorktree", "git worktree add -q --detach out/nested",
         "out/nested: a worktree, or a submodule, of its own"},
        {"committing", "touch \"$(git rev-parse --git-dir)/index.lock\"",
         "a git command that is not finished"},
        {"noGitFile", "mv .git was-git", "not the working tree that git has on record"},
    };
    GitGround ground;
    ground.write("file", "a\n");
    ground.write(".gitignore", "*.o\n.fennimark/\nout/\n");
    const GitGround library("library");
    ground.git("submodule add -q " + library.repository.native() + " lib");
    ground.git("config -f .gitmodules submodule.lib.ignore all");
    ground.commit("files");
    for (const char* setting : {"status.showUntrackedFiles no", "user.name t", "user.email t@example.org"})
        ground.git(std::string("config ") + setting);
    const auto directory = ground.repository / ".fennimark/worktrees";
    const auto files = [&] {
        return ground.shell("find . -name .git -prune -o -type f -print | sort", directory);
    };
    for (const auto& [name, done, told] : losses) {
        ground.shell(
            fmt::format("export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=protocol.file.allow "
                        "GIT_CONFIG_VALUE_0=always; git worktree add -q -b worktree-{0} "
                        ".fennimark/worktrees/{0} && cd .fennimark/worktrees/{0} && {{ {1}\n}}",
                        name, done));
        GitGround::age(directory / name);
    }
    const auto before = files();

    const auto outcome = ground.sweep(ground.runner);
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_EQ(files(), before);
    std::map<std::string, std::string> why;
    for (const auto& each : outcome.pending) why[each.worktree.path.filename()] = joined(each.why);
    for (const auto& [name, done, told] : losses)
        EXPECT_NE(why[name].find(told), std::string::npos) << name << ": " << why[name];
}

TEST(WorktreeSweepTests, ARepositoryInAnIgnoredDirectoryWithNothingOfItsOwnIsNoReason) {
    GitGround ground;
    ground.write(".gitignore", "out/\n.fennimark/\n");
    ground.commit("ignore");
    const auto worktree = ground.make("w");
    ground.git("clone -q " + ground.repository.native() + " out/clone", worktree.path);
    GitGround::age(worktree.path);
    EXPECT_EQ(ground.sweep(ground.runner).removed, (std::vector{worktree.path}));
}

TEST(WorktreeSweepTests, WhatComesBetweenTheLooksAndTheRemovalIsKept) {
    using Meddling = std::pair<GitArguments, int>;
    // Before the second look, in the midst of it, and right before the removal.
    for (const auto& [command, count] :
         {Meddling{{"status", "--porcelain"}, 2}, Meddling{{"stash", "list"}, 2},
          Meddling{{"worktree", "remove"}, 1}}) {
        GitGround ground;
        ground.git("config status.showUntrackedFiles no");
        const auto worktree = ground.make("w");
        GitGround::age(worktree.path);
        MeddlingRunner meddling(ground.runner, command, count,
                                [&] { std::ofstream(worktree.path / "new") << "n"; });
        const auto outcome = ground.sweep(meddling);
        EXPECT_TRUE(outcome.removed.empty());
        EXPECT_EQ(outcome.pending.size(), 1U);
        EXPECT_EQ(GitGround::read(worktree.path / "new"), "n");
    }
    GitGround ground;
    const auto worktree = ground.make("w");
    GitGround::age(worktree.path);
    MeddlingRunner meddling(ground.runner, {"status", "--porcelain"}, 2,
                            [&] { ground.commit("late", worktree.path); });
    EXPECT_TRUE(ground.sweep(meddling).removed.empty());
    EXPECT_TRUE(std::filesystem::exists(worktree.path));
}

TEST(WorktreeSweepTests, AWorktreeInUseOrWithoutItsDirectoryIsThePersonsToDecide) {
    GitGround ground;
    const auto used = ground.make("used");
    const auto gone = ground.make("gone");
    GitGround::age(used.path);
    std::filesystem::remove_all(gone.path);
    const auto outcome = ground.service.sweep(
        {.repository = ground.repository,
         .now = SystemClock().now(),
         .use = [](const WorktreeRef&) -> std::optional<std::string> { return "a session is open in it"; }});
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->removed.empty());
    ASSERT_EQ(outcome->pending.size(), 2U);
    EXPECT_EQ(joined(outcome->pending[1].why), "a session is open in it\n");
    EXPECT_TRUE(std::filesystem::exists(used.path));
}

}  // namespace
}  // namespace tarvo
