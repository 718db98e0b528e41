#include "Worktrees/WorktreeCleanupDecision.hpp"

#include <utility>

namespace tarvo {

using Reason = WorktreeRetentionReason;

std::vector<std::string> retentionWords(Reason set) {
    constexpr std::pair<Reason, const char*> lines[] = {
        {Reason::uncommittedChanges, "changes that are not committed"},
        {Reason::untrackedFiles, "files that git does not track"},
        {Reason::commitsBeyondBase, "commits that the base does not have"},
        {Reason::aheadCountUnavailable, "commits that could not be counted"},
    };
    std::vector<std::string> told;
    for (const auto& [reason, line] : lines) {
        if (contains(set, reason)) told.emplace_back(line);
    }
    return told;
}

WorktreeCleanupDecision WorktreeCleanupDecision::decide(const WorktreeCleanliness& cleanliness, bool isLocked,
                                                        bool retentionElapsed) {
    if (isLocked) return {Locked{}};
    auto reasons = Reason::none;
    if (cleanliness.hasUncommittedChanges) reasons = reasons | Reason::uncommittedChanges;
    if (cleanliness.hasUntrackedFiles) reasons = reasons | Reason::untrackedFiles;
    if (!cleanliness.commitsAhead) {
        reasons = reasons | Reason::aheadCountUnavailable;
    } else if (*cleanliness.commitsAhead > 0) {
        reasons = reasons | Reason::commitsBeyondBase;
    }
    if (reasons != Reason::none) return {KeepOrDiscard{reasons}};
    if (retentionElapsed) return {AutoRemovable{}};
    return {RetainedWithinPeriod{}};
}

}  // namespace tarvo
