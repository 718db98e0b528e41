#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Worktrees/GitRunner.hpp"

namespace tarvo {

/// How long a run of git may take, by what it does, and how much it may say.
struct GitLimits {
    std::chrono::milliseconds reading{60'000};
    /// What writes files: a checkout of a large repository takes its time.
    std::chrono::milliseconds changing{10 * 60'000};
    /// What may fetch from elsewhere.
    std::chrono::milliseconds fetching{30 * 60'000};
    std::size_t outputBytes = std::size_t{16} << 20;
};

/// Runs the installed git, each time in a session of its own without a terminal, so that it can ask nobody
/// for anything.
///
/// Of our environment it sees no `GIT_*`, which could lead it to another repository, and no locale. Settings
/// of a repository that would hide changes or run programs at a mere look are overridden.
class ProcessGitRunner final : public GitRunner {
  public:
    explicit ProcessGitRunner(std::filesystem::path git = resolveGitPath(), GitLimits limits = {});

    /// The program `git` in the directories of our `PATH` (or `Path`); without one the bare name, which then
    /// fails to start.
    [[nodiscard]] static std::filesystem::path resolveGitPath();

    const std::filesystem::path gitPath;

    Result<GitInvocationResult, GitError> run(const GitArguments& arguments,
                                              const std::filesystem::path& workingDirectory) override;

    /// What git's environment is made of ours, given as "NAME=value" each.
    [[nodiscard]] static std::vector<std::string> environment(const std::vector<std::string>& ours);

  private:
    [[nodiscard]] std::chrono::milliseconds limitFor(const GitArguments& arguments) const;

    GitLimits limits_;
};

}  // namespace tarvo
