#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Worktrees/GitRunner.hpp"
#include "Worktrees/WorktreeError.hpp"
#include "Worktrees/WorktreeIncludeMatcher.hpp"

namespace tarvo {

/// What a new worktree got of the files that git does not carry. Paths are relative to the repository.
struct WorktreeCopyReport {
    struct Skipped {
        std::string path{};
        std::string reason{};
        bool operator==(const Skipped&) const = default;
    };
    std::vector<std::string> copied{};
    /// What was asked for and is not copied: it could lead out of the repository, or is no file.
    std::vector<Skipped> skipped{};

    bool operator==(const WorktreeCopyReport&) const = default;
};

/// Copies the files that an include file names from a repository's checkout to a worktree.
///
/// Only what git ignores is copied, for tracked files stand in the worktree already. What exists there is
/// left alone. No link is followed; one that stays within the repository is copied as the link that it is.
/// Repositories within the repository and its worktrees are passed over.
class WorktreeIncludedFiles {
  public:
    static constexpr std::size_t maxFiles = 100'000;
    static constexpr std::size_t maxFileBytes = std::size_t{256} << 20;
    /// Of the tree that is looked through for matches.
    static constexpr std::size_t maxEntries = 2'000'000;
    static constexpr std::size_t maxDepth = 200;

    /// `worktreesDirectory` is relative to the repository.
    WorktreeIncludedFiles(GitRunner& runner, std::filesystem::path repository,
                          std::filesystem::path worktreesDirectory)
        : runner_(runner),
          repository_(std::move(repository)),
          worktreesDirectory_(std::move(worktreesDirectory)) {}

    [[nodiscard]] Result<WorktreeCopyReport, WorktreeError> copy(const WorktreeIncludeMatcher& matcher,
                                                                 const std::filesystem::path& to) const;
    /// Which of the paths git ignores, in their order.
    [[nodiscard]] Result<std::vector<std::string>, GitError> ignoredSubset(
        const std::vector<std::string>& paths) const;

  private:
    struct Walk;
    struct Copying;
    /// Why nothing at the path is ever copied; empty when it may be.
    [[nodiscard]] std::string refusalOf(const std::filesystem::path& path) const;

    GitRunner& runner_;
    std::filesystem::path repository_;
    std::filesystem::path worktreesDirectory_;
};

}  // namespace tarvo
