#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Time.hpp"
#include "Worktrees/GitRunner.hpp"
#include "Worktrees/WorktreeCleanupDecision.hpp"
#include "Worktrees/WorktreeConfiguration.hpp"
#include "Worktrees/WorktreeError.hpp"
#include "Worktrees/WorktreeEvents.hpp"
#include "Worktrees/WorktreeIncludedFiles.hpp"
#include "Worktrees/WorktreeLosses.hpp"
#include "Worktrees/WorktreeRef.hpp"

namespace tarvo {

struct WorktreeCreation {
    WorktreeRef worktree{};
    WorktreeBaseResolution base{};
    WorktreeCopyReport files{};
};

struct WorktreeSubmoduleBranch {
    std::string path{};
    /// "HEAD" for a detached one.
    std::string branch{};

    bool operator==(const WorktreeSubmoduleBranch&) const = default;
};

struct WorktreeSweepOutcome {
    /// A worktree that stays until a person decides.
    struct PendingDecision {
        WorktreeRef worktree{};
        WorktreeRetentionReason reason = WorktreeRetentionReason::none;
        /// The same and all else that speaks against a removal, a line each.
        std::vector<std::string> why{};
    };
    /// In a dry run those that would be.
    std::vector<std::filesystem::path> removed{};
    std::vector<PendingDecision> pending{};
    std::vector<std::filesystem::path> skippedLocked{};
    std::vector<std::filesystem::path> retainedWithinPeriod{};
};

struct WorktreeSweepRequest {
    std::filesystem::path repository{};
    Milliseconds now{};
    bool isDryRun = false;
    /// Why a worktree is in use at this moment; nothing when it is not.
    std::function<std::optional<std::string>(const WorktreeRef&)> use{};
};

/// The worktrees of a repository, each for an agent of its own to work in.
///
/// A plain value that may be used from any thread; each call lasts as long as the gits that it runs. `in` is
/// the checkout of the repository, usually the main one. Nothing here discards work on its own: a sweep
/// removes what `WorktreeLosses` finds nothing in, and only without force.
class WorktreeService {
  public:
    template <class T>
    using Outcome = Result<T, WorktreeError>;
    using Path = std::filesystem::path;

    explicit WorktreeService(GitRunner& runner, WorktreeConfiguration configuration = {},
                             WorktreeEventSink* eventSink = nullptr)
        : runner_(&runner), configuration_(std::move(configuration)), eventSink_(eventSink) {}

    /// The name as a part of a path: what is no ASCII letter or digit, ".", "_" or "-" is a "-", none of them
    /// at the ends.
    [[nodiscard]] static std::string slug(std::string_view name);

    /// Makes a worktree on a new branch in the worktrees directory, which becomes an ignored one, and copies
    /// the included files into it. A failure behind git's part leaves the worktree and says where it stands.
    [[nodiscard]] Outcome<WorktreeCreation> create(std::string_view name, const Path& in) const;
    /// The main checkout first.
    [[nodiscard]] Outcome<std::vector<WorktreeRef>> list(const Path& in) const;
    [[nodiscard]] Outcome<void> lock(const Path& worktreePath, const std::optional<std::string>& reason,
                                     const Path& in) const;
    [[nodiscard]] Outcome<void> unlock(const Path& worktreePath, const Path& in) const;
    /// Refuses the main checkout, by whatever path, and what is no worktree of the repository. Without force
    /// git refuses changes and untracked files, and knows of nothing else: look with `losses` first. Its
    /// branch stays.
    [[nodiscard]] Outcome<void> remove(const Path& worktreePath, bool force, const Path& in) const;
    /// Forgets the worktrees whose directories are gone; gives git's lines about them.
    [[nodiscard]] Outcome<std::vector<std::string>> prune(const Path& in, bool dryRun) const;

    [[nodiscard]] Outcome<WorktreeBaseResolution> resolveBaseRef(const Path& in) const;
    [[nodiscard]] static WorktreeLaunchTarget launchTarget(const WorktreeRef& worktree, const Path& in);

    /// Checks a commit out in a submodule. `path` is relative to the worktree; the submodule must be checked
    /// out there.
    [[nodiscard]] Outcome<void> pinSubmodule(const std::string& path, const std::string& toRef,
                                             const Path& inWorktree) const;
    [[nodiscard]] Outcome<std::vector<WorktreeSubmoduleBranch>> submoduleBranches(
        const Path& inWorktree) const;

    [[nodiscard]] Outcome<WorktreeCleanliness> cleanliness(const Path& of, const std::string& baseRef) const;
    [[nodiscard]] Outcome<WorktreeCleanupDecision> cleanupDecision(const WorktreeRef& worktree,
                                                                   const std::string& baseRef,
                                                                   Milliseconds now) const;
    [[nodiscard]] Outcome<WorktreeLosses> losses(const WorktreeRef& worktree,
                                                 const std::string& baseRef) const;
    /// Removes the worktrees in the worktrees directory that are past their retention and hold nothing that
    /// would be lost. Each is looked at again right before it goes.
    [[nodiscard]] Outcome<WorktreeSweepOutcome> sweep(const WorktreeSweepRequest& request) const;
    /// Of every worktree whose directory is there, bare ones left out.
    [[nodiscard]] Outcome<std::vector<WorktreeStatusReport>> statusReports(const Path& in) const;

    /// The worktree of the repository at that path, links resolved. Refuses the main checkout.
    [[nodiscard]] Outcome<WorktreeRef> linkedWorktree(const Path& worktreePath, const Path& in) const;
    [[nodiscard]] const WorktreeConfiguration& configuration() const { return configuration_; }

  private:
    struct Verdict;

    [[nodiscard]] Outcome<void> requireRepository(const Path& in) const;
    [[nodiscard]] Outcome<void> ensureWorktreesDirectoryIgnored(const Path& in) const;
    [[nodiscard]] Outcome<WorktreeIncludeMatcher> includeMatcher(const Path& in) const;
    [[nodiscard]] Outcome<WorktreeBaseResolution> localBase(const Path& in) const;
    [[nodiscard]] Outcome<GitInvocationResult> git(const GitArguments& arguments, const Path& in) const;
    [[nodiscard]] Verdict verdict(const WorktreeRef& worktree, const std::string& baseRef,
                                  const WorktreeSweepRequest& request) const;
    [[nodiscard]] Outcome<void> removeListed(const WorktreeRef& worktree, bool force, const Path& in) const;
    void removeMergedBranch(const WorktreeRef& worktree, const std::string& baseRef, const Path& in) const;
    void emit(WorktreeEvent event) const;

    GitRunner* runner_;
    WorktreeConfiguration configuration_;
    WorktreeEventSink* eventSink_;
};

}  // namespace tarvo
