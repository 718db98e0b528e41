#pragma once

#include <chrono>
#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What a new worktree's branch begins at: what the remote has as its default, or where HEAD stands.
enum class WorktreeBaseRef { fresh, head };

template <>
inline constexpr auto wire<WorktreeBaseRef> = words<WorktreeBaseRef>({{WorktreeBaseRef::fresh, "fresh"},
                                                                      {WorktreeBaseRef::head, "head"}});

struct WorktreeConfiguration {
    /// Within the repository, without a slash at either end.
    std::string relativeWorktreesDirectory = ".fennimark/worktrees";
    /// Names the untracked files that a new worktree gets a copy of.
    std::string includeFileRelativePath = ".fennimark/worktree-include";
    std::string branchPrefix = "worktree-";
    WorktreeBaseRef baseRef = WorktreeBaseRef::fresh;
    /// How long a worktree is kept that a sweep could remove.
    std::chrono::seconds retention{604800};
    bool initializeSubmodules = false;

    bool operator==(const WorktreeConfiguration&) const = default;
};

}  // namespace tarvo
