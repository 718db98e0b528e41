#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "GitGround.hpp"
#include "Worktrees/WorktreeListParser.hpp"

namespace tarvo {
namespace {

/// A program in the place of git.
class FakeGit {
  public:
    explicit FakeGit(const std::string& script, GitLimits limits = {}) {
        std::ofstream(directory_ / "git") << "#!/bin/sh\n" << script;
        std::filesystem::permissions(directory_ / "git", std::filesystem::perms::owner_all);
        runner.emplace(directory_ / "git", limits);
    }
    [[nodiscard]] std::filesystem::path path() const { return directory_.path(); }

    std::optional<ProcessGitRunner> runner;

  private:
    TemporaryDirectory directory_;
};

TEST(ProcessGitRunnerTests, AGitThatHangsIsEndedWithAllThatItStarted) {
    FakeGit git("sleep 1000 & echo $! > child; wait\n",
                {.reading = std::chrono::milliseconds(300), .changing = std::chrono::minutes(10)});
    const auto answer = git.runner->run({"status"}, git.path());
    ASSERT_FALSE(answer);
    EXPECT_TRUE(std::holds_alternative<GitError::TimedOut>(answer.error().reason));
    EXPECT_NE(answer.error().message().find("git status did not end within"), std::string::npos);
    const auto child = std::stoi(GitGround::read(git.path() / "child"));
    const auto isGone = [&] {
        return ::kill(child, 0) != 0 ||
               GitGround::read("/proc/" + std::to_string(child) + "/stat").find(") Z") != std::string::npos;
    };
    for (int i = 0; i < 500 && !isGone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(isGone());
}

TEST(ProcessGitRunnerTests, BothPipesMayBeFullAndATruncatedAnswerIsNone) {
    const std::string flood =
        "head -c 300000 /dev/zero | tr '\\0' x >&2; head -c 300000 /dev/zero | tr '\\0' y\n";
    FakeGit git(flood);
    const auto answer = git.runner->run({"status"}, git.path());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->standardOutput.size(), 300000U);
    EXPECT_EQ(answer->standardError.size(), 300000U);

    FakeGit tooMuch(flood, {.outputBytes = 1000});
    const auto none = tooMuch.runner->run({"status"}, tooMuch.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().reason, decltype(GitError::reason)(GitError::OutputTooLong{{"status"}, 1000}));
    // Not one that a sweep could take for a clean worktree.
    EXPECT_FALSE(WorktreeService(*tooMuch.runner).cleanliness(tooMuch.path(), "main"));
}

TEST(ProcessGitRunnerTests, AGitThatIsMissingOrFailsIsToldInWords) {
    const TemporaryDirectory directory;
    ProcessGitRunner missing(directory / "git");
    const auto none = missing.run({"status"}, directory.path());
    ASSERT_FALSE(none);
    EXPECT_TRUE(std::holds_alternative<GitError::LaunchFailed>(none.error().reason));
    EXPECT_NE(none.error().message().find("No such file"), std::string::npos);

    FakeGit failing("echo 'fatal: no' >&2; exit 7\n");
    EXPECT_EQ(failing.runner->run({"x"}, failing.path())->exitCode, 7);
    EXPECT_EQ(failing.runner->runChecked({"x", "y"}, failing.path()).error().message(),
              "git x y failed with exit code 7: fatal: no");
    FakeGit killed("kill -9 $$\n");
    EXPECT_EQ(killed.runner->run({"x"}, killed.path())->exitCode, 128 + SIGKILL);
    EXPECT_FALSE(killed.runner->run({std::string("a\0b", 3)}, killed.path()));
}

TEST(ProcessGitRunnerTests, NothingOfOursLeadsGitElsewhere) {
    const auto environment = ProcessGitRunner::environment(
        {"PATH=/bin", "GIT_DIR=/elsewhere", "GIT_INDEX_FILE=x", "LC_MESSAGES=de_DE", "LANG=de", "HOME=/h"});
    const auto has = [&](const char* entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    EXPECT_TRUE(has("PATH=/bin") && has("HOME=/h") && has("LC_ALL=C") && has("GIT_OPTIONAL_LOCKS=0") &&
                has("GIT_TERMINAL_PROMPT=0"));
    EXPECT_FALSE(has("GIT_DIR=/elsewhere") || has("GIT_INDEX_FILE=x") || has("LC_MESSAGES=de_DE") ||
                 has("LANG=de"));
}

TEST(WorktreeListParserTests, ReadsEveryKeyAndPassesOverTheRest) {
    const auto records = WorktreeListParser::parse(
        "HEAD stray\n\nworktree /a b\nHEAD 12\nbranch refs/heads/x/y\n\nworktree /bare\nbare\n\n"
        "worktree /c\nHEAD 34\ndetached\nlocked\nfuture thing\n\n"
        "worktree /d\nbranch other\nlocked because of this\nprunable gone \nworktree /e\nprunable");
    ASSERT_EQ(records.size(), 5U);
    EXPECT_EQ(records[0], (WorktreeRef{.path = "/a b", .head = "12", .branch = "x/y"}));
    EXPECT_EQ(records[1], (WorktreeRef{.path = "/bare", .isBare = true}));
    EXPECT_EQ(records[2], (WorktreeRef{.path = "/c", .head = "34", .isDetached = true, .isLocked = true}));
    EXPECT_EQ(records[3], (WorktreeRef{.path = "/d",
                                       .branch = "other",
                                       .isLocked = true,
                                       .lockReason = "because of this",
                                       .isPrunable = true,
                                       .prunableReason = "gone "}));
    EXPECT_EQ(records[4], (WorktreeRef{.path = "/e", .isPrunable = true}));
    EXPECT_TRUE(WorktreeListParser::parse("").empty());
    EXPECT_TRUE(WorktreeListParser::parse("worktree \nworktree\n").empty());
}

}  // namespace
}  // namespace tarvo
