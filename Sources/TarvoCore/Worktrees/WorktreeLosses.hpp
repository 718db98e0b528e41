#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Worktrees/GitRunner.hpp"
#include "Worktrees/WorktreeRef.hpp"

namespace tarvo {

/// What is in a worktree and nowhere else, and so would be lost with it.
struct WorktreeLosses {
    /// Paths in the worktree.
    std::vector<std::string> uncommittedChanges{};
    std::vector<std::string> untrackedFiles{};
    /// Told, and no reason to keep a worktree: git was told that they can be made again.
    std::size_t ignoredFiles = 0;
    /// On no other branch, no remote and no tag, and not in the base; absent when they could not be counted.
    std::optional<std::int64_t> commitsOnlyHere = 0;
    /// That its HEAD once stood on and no branch, remote or tag has any more; absent as above. Its reflog,
    /// the only thing that leads to them, goes with it.
    std::optional<std::int64_t> commitsInReflog = 0;
    /// Made on its branch or its detached head.
    std::vector<std::string> stashes{};
    /// A line for each submodule that holds work of its own.
    std::vector<std::string> submodules{};
    /// The same for other repositories and worktrees that lie in ignored directories.
    std::vector<std::string> repositories{};
    /// "rebase", "merge", ..., or a git that works in it at this moment.
    std::vector<std::string> operations{};
    bool isLocked = false;
    std::optional<std::string> lockReason{};
    /// What could not be found out.
    std::vector<std::string> unknown{};

    /// Whether nothing speaks against a removal.
    [[nodiscard]] bool isNothing() const;
    /// For a person: a line for each kind, with the first few names; ignored files last.
    [[nodiscard]] std::vector<std::string> lines() const;

    bool operator==(const WorktreeLosses&) const = default;

    /// Looks. `base` is what the worktree is measured against, as `WorktreeBaseResolution::ref`. Fails only
    /// when git could not be asked; what a single question left open stands in `unknown`.
    [[nodiscard]] static Result<WorktreeLosses, GitError> survey(GitRunner& runner,
                                                                 const WorktreeRef& worktree,
                                                                 const std::string& base);
};

}  // namespace tarvo
