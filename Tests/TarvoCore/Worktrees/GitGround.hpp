#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Files.hpp"
#include "Platform/RunProcess.hpp"
#include "TemporaryDirectory.hpp"
#include "Worktrees/ProcessGitRunner.hpp"
#include "Worktrees/WorktreeService.hpp"

namespace tarvo {

/// A real repository with one commit on `main`, in a directory that goes with the test.
class GitGround {
  public:
    explicit GitGround(const std::string& name = "repository") {
        repository = std::filesystem::canonical(directory.path()) / name;
        std::filesystem::create_directories(repository);
        git("init -q -b main");
        write("README", "one\n");
        commit("start");
    }

    /// Runs a line of shell words behind "git" in the repository, or in a directory given.
    std::string git(const std::string& words, const std::filesystem::path& in = {}) const {
        return shell("git -c user.name=t -c user.email=t@example.org -c protocol.file.allow=always " + words,
                     in);
    }
    std::string shell(const std::string& line, const std::filesystem::path& in = {}) const {
        const auto ran = runProcess(
            {.arguments = {"/bin/sh", "-c", line}, .workingDirectory = in.empty() ? repository : in});
        EXPECT_TRUE(ran && ran->status.isSuccess()) << line << ": " << (ran ? ran->standardError : "");
        return ran ? ran->standardOutput : "";
    }
    void write(const std::filesystem::path& name, const std::string& text) const {
        std::filesystem::create_directories((repository / name).parent_path());
        std::ofstream(repository / name, std::ios::binary) << text;
    }
    void commit(const std::string& message, const std::filesystem::path& in = {}) const {
        git("add -A", in);
        git("commit -q --allow-empty -m " + message, in);
    }
    [[nodiscard]] static std::string read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    /// A worktree made by the service, its directory as old as a sweep wants it.
    [[nodiscard]] WorktreeRef make(const std::string& name) const {
        const auto made = service.create(name, repository);
        EXPECT_TRUE(made) << (made ? "" : made.error().message());
        if (!made) return {};
        return made->worktree;
    }
    static void age(const std::filesystem::path& path) {
        const timespec longAgo[2] = {{1'000'000, 0}, {1'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    }
    [[nodiscard]] WorktreeSweepOutcome sweep(GitRunner& by, bool isDryRun = false) const {
        const auto swept = WorktreeService(by).sweep(
            {.repository = repository, .now = SystemClock().now(), .isDryRun = isDryRun});
        EXPECT_TRUE(swept) << (swept ? "" : swept.error().message());
        return swept.value_or(WorktreeSweepOutcome{});
    }

    TemporaryDirectory directory;
    std::filesystem::path repository;
    mutable ProcessGitRunner runner;
    WorktreeService service{runner};
};

}  // namespace tarvo
