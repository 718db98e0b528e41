#include <sys/stat.h>

#include <utility>

#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"
#include "Worktrees/GitPaths.hpp"
#include "Worktrees/WorktreeService.hpp"

namespace tarvo {
namespace {

/// Whether the directory was last changed longer ago than that. One that cannot be looked at was not.
bool isOlderThan(std::chrono::seconds retention, const std::filesystem::path& path, Milliseconds now) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    const auto age = now.value / 1000 - static_cast<std::int64_t>(status.st_mtim.tv_sec);
    return age >= retention.count();
}

}  // namespace

auto WorktreeService::cleanupDecision(const WorktreeRef& worktree, const std::string& baseRef,
                                      Milliseconds now) const -> Outcome<WorktreeCleanupDecision> {
    const auto found = cleanliness(worktree.path, baseRef);
    if (!found) return failure(found.error());
    return WorktreeCleanupDecision::decide(*found, worktree.isLocked,
                                           isOlderThan(configuration_.retention, worktree.path, now));
}

/// What is to be done with one worktree, with everything that speaks against a removal.
struct WorktreeService::Verdict {
    WorktreeCleanupDecision decision;
    std::vector<std::string> why;
};

auto WorktreeService::verdict(const WorktreeRef& worktree, const std::string& baseRef,
                              const WorktreeSweepRequest& request) const -> Verdict {
    using Decision = WorktreeCleanupDecision;
    if (worktree.isLocked) return {{Decision::Locked{}}, {}};
    const auto kept = [](WorktreeRetentionReason reasons, std::vector<std::string> why) {
        return Verdict{{Decision::KeepOrDiscard{reasons}}, std::move(why)};
    };
    if (!directoryExists(worktree.path))
        return kept(WorktreeRetentionReason::aheadCountUnavailable, {"its directory is gone"});
    // What cannot be told speaks for keeping it.
    const auto decision = cleanupDecision(worktree, baseRef, request.now);
    if (!decision) return kept(WorktreeRetentionReason::aheadCountUnavailable, {decision.error().message()});
    const auto found = losses(worktree, baseRef);
    if (!found) return kept(WorktreeRetentionReason::aheadCountUnavailable, {found.error().message()});

    auto why = found->isNothing() ? std::vector<std::string>() : found->lines();
    if (const auto use = request.use ? request.use(worktree) : std::nullopt) why.push_back(*use);
    if (const auto* open = std::get_if<Decision::KeepOrDiscard>(&decision->choice)) {
        for (auto& line : retentionWords(open->reasons)) why.push_back(std::move(line));
        return kept(open->reasons, std::move(why));
    }
    if (!why.empty()) return kept(WorktreeRetentionReason::none, std::move(why));
    return {*decision, {}};
}

void WorktreeService::removeMergedBranch(const WorktreeRef& worktree, const std::string& baseRef,
                                         const Path& in) const {
    if (!worktree.branch || worktree.branch->starts_with('-') ||
        !worktree.branch->starts_with(configuration_.branchPrefix))
        return;
    const auto merged =
        runner_->run({"merge-base", "--is-ancestor", "refs/heads/" + *worktree.branch, baseRef}, in);
    // git looks for itself and may know better; then the branch stays, which loses nothing.
    if (merged && merged->exitCode == 0) (void)runner_->run({"branch", "-d", *worktree.branch}, in);
}

auto WorktreeService::sweep(const WorktreeSweepRequest& request) const -> Outcome<WorktreeSweepOutcome> {
    using Decision = WorktreeCleanupDecision;
    const auto base = resolveBaseRef(request.repository);
    if (!base) return failure(base.error());
    const auto worktrees = list(request.repository);
    if (!worktrees) return failure(worktrees.error());
    const auto directory = resolvedPath(request.repository / configuration_.relativeWorktreesDirectory);

    WorktreeSweepOutcome outcome;
    for (std::size_t i = 1; i < worktrees->size(); ++i) {
        const auto& worktree = (*worktrees)[i];
        const auto path = resolvedPath(worktree.path);
        if (worktree.isBare || path == directory || !liesWithin(path, directory)) continue;
        auto found = verdict(worktree, base->ref, request);
        if (std::holds_alternative<Decision::AutoRemovable>(found.decision.choice) && !request.isDryRun)
            found = verdict(worktree, base->ref, request);
        std::visit(
            overloaded{
                [&](const Decision::Locked&) { outcome.skippedLocked.push_back(worktree.path); },
                [&](const Decision::RetainedWithinPeriod&) {
                    outcome.retainedWithinPeriod.push_back(worktree.path);
                },
                [&](const Decision::KeepOrDiscard& open) {
                    outcome.pending.push_back({worktree, open.reasons, std::move(found.why)});
                },
                [&](const Decision::AutoRemovable&) {
                    if (!request.isDryRun) {
                        if (auto removed = removeListed(worktree, false, request.repository); !removed) {
                            outcome.pending.push_back(
                                {worktree, WorktreeRetentionReason::none, {removed.error().message()}});
                            return;
                        }
                        removeMergedBranch(worktree, base->ref, request.repository);
                    }
                    outcome.removed.push_back(worktree.path);
                },
            },
            found.decision.choice);
    }
    return outcome;
}

}  // namespace tarvo
