#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo {

/// What stands in a worktree that its base does not have.
struct WorktreeCleanliness {
    bool hasUncommittedChanges = false;
    bool hasUntrackedFiles = false;
    /// Absent when they could not be counted.
    std::optional<std::int64_t> commitsAhead{};

    bool operator==(const WorktreeCleanliness&) const = default;
};

/// A set of reasons to keep a worktree.
enum class WorktreeRetentionReason : std::uint8_t {
    none = 0,
    uncommittedChanges = 1,
    untrackedFiles = 2,
    commitsBeyondBase = 4,
    aheadCountUnavailable = 8,
};
[[nodiscard]] constexpr WorktreeRetentionReason operator|(WorktreeRetentionReason a,
                                                          WorktreeRetentionReason b) {
    return static_cast<WorktreeRetentionReason>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
[[nodiscard]] constexpr bool contains(WorktreeRetentionReason set, WorktreeRetentionReason one) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}
/// One line for each reason in the set.
[[nodiscard]] std::vector<std::string> retentionWords(WorktreeRetentionReason set);

/// What a sweep does with a worktree.
struct WorktreeCleanupDecision {
    /// A person's to take.
    struct KeepOrDiscard {
        WorktreeRetentionReason reasons = WorktreeRetentionReason::none;
        bool operator==(const KeepOrDiscard&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    struct AutoRemovable {
        bool operator==(const AutoRemovable&) const = default;
    };
    struct RetainedWithinPeriod {
        bool operator==(const RetainedWithinPeriod&) const = default;
    };
    std::variant<KeepOrDiscard, Locked, AutoRemovable, RetainedWithinPeriod> choice;

    [[nodiscard]] static WorktreeCleanupDecision decide(const WorktreeCleanliness& cleanliness, bool isLocked,
                                                        bool retentionElapsed);
    bool operator==(const WorktreeCleanupDecision&) const = default;
};

}  // namespace tarvo
