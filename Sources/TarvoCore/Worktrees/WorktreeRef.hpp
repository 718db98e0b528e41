#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// A worktree as git lists it.
struct WorktreeRef {
    std::filesystem::path path{};
    /// The commit that is checked out.
    std::optional<std::string> head{};
    /// Without "refs/heads/".
    std::optional<std::string> branch{};
    bool isBare = false;
    bool isDetached = false;
    bool isLocked = false;
    std::optional<std::string> lockReason{};
    /// Its directory is gone, so git would forget it.
    bool isPrunable = false;
    std::optional<std::string> prunableReason{};

    bool operator==(const WorktreeRef&) const = default;
};

/// Where an agent is started to work in a worktree.
struct WorktreeLaunchTarget {
    std::filesystem::path repoPath{};
    std::filesystem::path worktreePath{};
    std::optional<std::string> branch{};

    bool operator==(const WorktreeLaunchTarget&) const = default;
};

enum class WorktreeBaseSource { remoteDefault, localBranch, localCommit };

template <>
inline constexpr auto wire<WorktreeBaseSource> =
    words<WorktreeBaseSource>({{WorktreeBaseSource::remoteDefault, "remoteDefault"},
                               {WorktreeBaseSource::localBranch, "localBranch"},
                               {WorktreeBaseSource::localCommit, "localCommit"}});

/// What worktrees are measured against, and new ones begin at.
struct WorktreeBaseResolution {
    std::string ref{};
    WorktreeBaseSource source = WorktreeBaseSource::localCommit;

    bool operator==(const WorktreeBaseResolution&) const = default;
};

struct WorktreeStatusReport {
    WorktreeRef worktree{};
    std::string baseRef{};
    /// Commits that only the worktree has, and that only the base has; absent when they could not be counted.
    std::optional<std::int64_t> ahead{};
    std::optional<std::int64_t> behind{};
    /// For callers that know who works in it.
    std::optional<std::string> ownerAgentID{};
    std::optional<std::string> ownerTerminalID{};

    bool operator==(const WorktreeStatusReport&) const = default;
};

}  // namespace tarvo
