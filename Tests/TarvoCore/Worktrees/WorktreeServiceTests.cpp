#include <gtest/gtest.h>

#include <algorithm>

#include "GitGround.hpp"

namespace tarvo {
namespace {

std::string troubleOf(const Result<WorktreeCreation, WorktreeError>& made) {
    return made ? "" : made.error().message();
}

template <class Reason, class T>
bool failedWith(const Result<T, WorktreeError>& result) {
    const auto* git = result ? nullptr : std::get_if<GitError>(&result.error().cause);
    return git != nullptr && std::holds_alternative<Reason>(git->reason);
}

TEST(WorktreeServiceTests, SlugsKeepWhatAPathCanHold) {
    const std::pair<const char*, const char*> cases[] = {
        {"fix login", "fix-login"},
        {"--a--", "a"},
        {"a/../b", "a-..-b"},
        {"..", ".."},
        {"caf\xC3\xA9 au lait", "caf--au-lait"},
        {"!?", ""},
        {"", ""},
        {"A_1.x", "A_1.x"},
    };
    for (const auto& [name, slug] : cases) EXPECT_EQ(WorktreeService::slug(name), slug);
}

TEST(WorktreeServiceTests, AWorktreeIsMadeOnItsBranchAndItsDirectoryIsIgnored) {
    GitGround ground;
    ground.write(".gitignore", "*.log");
    ground.commit("ignore");
    WorktreeEventStream events(8);
    const WorktreeService service(ground.runner, {}, &events);
    const auto made = service.create("fix login", ground.repository);
    ASSERT_TRUE(made) << troubleOf(made);
    EXPECT_EQ(made->worktree.path, ground.repository / ".fennimark/worktrees/fix-login");
    EXPECT_EQ(made->worktree.branch, "worktree-fix-login");
    EXPECT_EQ(made->base, (WorktreeBaseResolution{"main", WorktreeBaseSource::localBranch}));
    EXPECT_EQ(GitGround::read(made->worktree.path / "README"), "one\n");
    const std::string ignored = "*.log\n\n# TARVO parallel-agent worktrees\n.fennimark/worktrees/\n";
    EXPECT_EQ(GitGround::read(ground.repository / ".gitignore"), ignored);

    EXPECT_TRUE(failedWith<GitError::WorktreeAlreadyExists>(service.create("fix login", ground.repository)));
    ASSERT_TRUE(service.create("other", ground.repository));
    EXPECT_EQ(GitGround::read(ground.repository / ".gitignore"), ignored);
    ASSERT_TRUE(service.remove(made->worktree.path, false, ground.repository));

    using Event = WorktreeEvent;
    EXPECT_EQ(events.receive({})->change, (decltype(Event::change)(Event::Created{made->worktree})));
    EXPECT_TRUE(std::holds_alternative<Event::Created>(events.receive({})->change));
    EXPECT_EQ(events.receive({})->change, (decltype(Event::change)(Event::Removed{made->worktree.path})));
    EXPECT_FALSE(events.receive({}));
}

TEST(WorktreeServiceTests, NamesThatLeadNowhereAreRefusedAndNothingIsTouched) {
    GitGround ground;
    EXPECT_EQ(troubleOf(ground.service.create("!?", ground.repository)), "empty worktree name");
    for (const char* name : {".", "..", "-..-", ".git", ".GIT", "a.lock", "a.", "a..b"})
        EXPECT_NE(troubleOf(ground.service.create(name, ground.repository)).find("cannot be the name"),
                  std::string::npos);
    EXPECT_EQ(troubleOf(ground.service.create(std::string(201, 'a'), ground.repository)),
              "A worktree's name has at most 200 characters.");
    EXPECT_FALSE(std::filesystem::exists(ground.repository / ".gitignore"));

    const TemporaryDirectory elsewhere;
    std::filesystem::create_directories(ground.repository / ".fennimark");
    std::filesystem::create_directory_symlink(elsewhere.path(), ground.repository / ".fennimark/worktrees");
    EXPECT_NE(troubleOf(ground.service.create("a", ground.repository)).find("leads out of the repository"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

    for (const auto& place : {elsewhere.path(), ground.repository / "missing", ground.repository / ".git"})
        EXPECT_TRUE(failedWith<GitError::NotARepository>(ground.service.create("a", place))) << place;
}

TEST(WorktreeServiceTests, AnIgnoreFileThatIsALinkIsLeftAlone) {
    GitGround ground;
    const TemporaryDirectory elsewhere;
    std::ofstream(elsewhere / "ignore") << "mine\n";
    std::filesystem::create_symlink(elsewhere / "ignore", ground.repository / ".gitignore");
    const auto made = ground.service.create("a", ground.repository);
    ASSERT_FALSE(made);
    EXPECT_TRUE(std::holds_alternative<FileError>(made.error().cause));
    EXPECT_EQ(GitGround::read(elsewhere / "ignore"), "mine\n");
    EXPECT_TRUE(std::filesystem::is_symlink(ground.repository / ".gitignore"));
}

TEST(WorktreeServiceTests, TheBaseIsTheRemotesDefaultThenTheBranchThenTheCommit) {
    GitGround ground;
    ground.git("clone -q . ../clone");
    const auto clone = ground.repository.parent_path() / "clone";
    const auto base = [&](WorktreeBaseRef wanted) {
        return WorktreeService(ground.runner, {.baseRef = wanted}).resolveBaseRef(clone);
    };
    EXPECT_EQ(base(WorktreeBaseRef::fresh)->ref, "origin/HEAD");
    EXPECT_EQ(base(WorktreeBaseRef::head)->ref, "main");
    ground.git("checkout -q --detach", clone);
    const auto detached = base(WorktreeBaseRef::head);
    EXPECT_EQ(detached->source, WorktreeBaseSource::localCommit);
    EXPECT_EQ(detached->ref.size(), 40U);
    // A branch whose name git would take for an option.
    ground.git("update-ref refs/heads/--help HEAD", clone);
    ground.git("symbolic-ref HEAD refs/heads/--help", clone);
    EXPECT_EQ(base(WorktreeBaseRef::head)->source, WorktreeBaseSource::localCommit);
}

TEST(WorktreeServiceTests, TheMainCheckoutAndWhatIsNoWorktreeAreNeverRemoved) {
    GitGround ground;
    const auto worktree = ground.make("a");
    const GitGround stranger("stranger");
    std::filesystem::create_directory_symlink(ground.repository, ground.directory / "alias");
    for (const auto& path :
         {ground.repository, ground.directory / "alias", ground.repository / "sub/..", stranger.repository,
          ground.repository / ".fennimark", ground.repository / "--force", worktree.path / ".."}) {
        EXPECT_FALSE(ground.service.remove(path, true, ground.repository)) << path;
        EXPECT_FALSE(ground.service.remove(path, true, worktree.path)) << path;
        EXPECT_FALSE(ground.service.lock(path, std::nullopt, ground.repository)) << path;
    }
    EXPECT_EQ(GitGround::read(ground.repository / "README"), "one\n");
    EXPECT_EQ(GitGround::read(stranger.repository / "README"), "one\n");

    ground.git("clone -q --bare . ../bare.git");
    const auto bare = ground.repository.parent_path() / "bare.git";
    ground.git("worktree add -q ../of-bare main", bare);
    const auto ofBare = ground.repository.parent_path() / "of-bare";
    EXPECT_TRUE(failedWith<GitError::NotARepository>(ground.service.create("a", bare)));
    EXPECT_FALSE(ground.service.remove(bare, true, ofBare));
    EXPECT_TRUE(std::filesystem::exists(bare / "HEAD"));
    EXPECT_TRUE(ground.service.remove(ground.directory / "alias" / ".." / "of-bare", false, bare));
}

TEST(WorktreeServiceTests, ALockIsToldWithItsReasonAndHoldsAgainstForce) {
    GitGround ground;
    const auto worktree = ground.make("a");
    ASSERT_TRUE(ground.service.lock(worktree.path, "--force me", ground.repository));
    EXPECT_EQ(ground.service.list(ground.repository)->back().lockReason, "--force me");
    EXPECT_FALSE(ground.service.remove(worktree.path, true, ground.repository));
    EXPECT_TRUE(std::filesystem::exists(worktree.path / "README"));
    ASSERT_TRUE(ground.service.unlock(worktree.path, ground.repository));
    EXPECT_FALSE(ground.service.list(ground.repository)->back().isLocked);
}

TEST(WorktreeServiceTests, StatusCountsBothSidesAndPruneForgetsWhatIsGone) {
    GitGround ground;
    const auto a = ground.make("a");
    const auto gone = ground.make("gone");
    ground.commit("theirs");
    ground.commit("mine-1", a.path);
    ground.commit("mine-2", a.path);
    std::filesystem::remove_all(gone.path);
    const auto reports = ground.service.statusReports(ground.repository);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 2U);
    EXPECT_EQ((*reports)[1].ahead, 2);
    EXPECT_EQ((*reports)[1].behind, 1);
    EXPECT_EQ((*reports)[0].ahead, 0);

    EXPECT_FALSE(ground.service.prune(ground.repository, true)->empty());
    EXPECT_EQ(ground.service.list(ground.repository)->size(), 3U);
    ASSERT_TRUE(ground.service.prune(ground.repository, false));
    EXPECT_EQ(ground.service.list(ground.repository)->size(), 2U);
}

TEST(WorktreeServiceTests, ASubmoduleIsPinnedToACommitAndToNothingElse) {
    GitGround ground;
    const GitGround library("library");
    library.write("README", "two\n");
    library.commit("second");
    ground.git("submodule add -q " + library.repository.native() + " lib");
    ground.commit("with-lib");
    const auto in = ground.repository;
    EXPECT_EQ(ground.service.submoduleBranches(in), (std::vector<WorktreeSubmoduleBranch>{{"lib", "main"}}));
    ground.write("lib/README", "changed\n");
    // A file's name, an option, no submodule, the outside.
    for (const auto& [path, ref] :
         {std::pair("lib", "README"), std::pair("lib", "--force"), std::pair("..", "main"),
          std::pair("", "main"), std::pair(".git", "main")})
        EXPECT_FALSE(ground.service.pinSubmodule(path, ref, in)) << path << ' ' << ref;
    EXPECT_EQ(GitGround::read(in / "lib/README"), "changed\n");
    ground.write("lib/README", "two\n");
    ASSERT_TRUE(ground.service.pinSubmodule("lib", "HEAD~1", in));
    EXPECT_EQ(GitGround::read(in / "lib/README"), "one\n");

    ground.git("commit -qam pinned");
    const auto made = ground.make("a");
    EXPECT_FALSE(ground.service.pinSubmodule("lib", "main", made.path)) << "not checked out there";
}

TEST(WorktreeServiceTests, AHookThatFailsLeavesAWorktreeThatIsTold) {
    GitGround ground;
    ground.write(".git/hooks/post-checkout", "#!/bin/sh\nexit 3\n");
    ground.shell("chmod +x .git/hooks/post-checkout");
    const auto made = ground.service.create("a", ground.repository);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().standing, ground.repository / ".fennimark/worktrees/a");
    EXPECT_NE(made.error().message().find("stands at"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
