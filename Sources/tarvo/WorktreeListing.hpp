#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Worktrees/WorktreeRef.hpp"

/// What `tarvo worktree ... --json` tells.
namespace tarvo {

struct WorktreeListing {
    std::string path{};
    std::string branch{};
    std::string head{};
    bool isMainCheckout = false;
    bool isBare = false;
    bool isLocked = false;
    std::string lockReason{};
    bool isPrunable = false;

    [[nodiscard]] static WorktreeListing of(const WorktreeRef& worktree, bool isMainCheckout);
};
template <>
inline constexpr auto wire<WorktreeListing> =
    record(required("path", &WorktreeListing::path), absentWhenEmpty("branch", &WorktreeListing::branch),
           absentWhenEmpty("head", &WorktreeListing::head),
           required("isMainCheckout", &WorktreeListing::isMainCheckout),
           required("isBare", &WorktreeListing::isBare), required("isLocked", &WorktreeListing::isLocked),
           absentWhenEmpty("lockReason", &WorktreeListing::lockReason),
           required("isPrunable", &WorktreeListing::isPrunable));

struct WorktreeStatusListing {
    WorktreeListing worktree{};
    std::string baseRef{};
    std::optional<std::int64_t> ahead{};
    std::optional<std::int64_t> behind{};
    /// What would be lost with it, a line each; of the main checkout nothing is told.
    std::vector<std::string> losses{};
    std::vector<std::string> sessions{};
};
template <>
inline constexpr auto wire<WorktreeStatusListing> =
    record(required("worktree", &WorktreeStatusListing::worktree),
           required("baseRef", &WorktreeStatusListing::baseRef),
           absentWhenEmpty("ahead", &WorktreeStatusListing::ahead),
           absentWhenEmpty("behind", &WorktreeStatusListing::behind),
           required("losses", &WorktreeStatusListing::losses),
           required("sessions", &WorktreeStatusListing::sessions));

struct WorktreePendingListing {
    WorktreeListing worktree{};
    std::int64_t reason = 0;
    std::vector<std::string> why{};
};
template <>
inline constexpr auto wire<WorktreePendingListing> = record(
    required("worktree", &WorktreePendingListing::worktree),
    required("reason", &WorktreePendingListing::reason), required("why", &WorktreePendingListing::why));

struct WorktreeSweepListing {
    bool isDryRun = false;
    std::vector<std::string> removed{};
    std::vector<WorktreePendingListing> pending{};
    std::vector<std::string> skippedLocked{};
    std::vector<std::string> retainedWithinPeriod{};
};
template <>
inline constexpr auto wire<WorktreeSweepListing> = record(
    required("isDryRun", &WorktreeSweepListing::isDryRun),
    required("removed", &WorktreeSweepListing::removed), required("pending", &WorktreeSweepListing::pending),
    required("skippedLocked", &WorktreeSweepListing::skippedLocked),
    required("retainedWithinPeriod", &WorktreeSweepListing::retainedWithinPeriod));

struct WorktreeCreationListing {
    WorktreeListing worktree{};
    std::string baseRef{};
    WorktreeBaseSource baseSource = WorktreeBaseSource::localCommit;
    std::vector<std::string> copiedFiles{};
    /// "PATH: why".
    std::vector<std::string> skippedFiles{};
};
template <>
inline constexpr auto wire<WorktreeCreationListing> =
    record(required("worktree", &WorktreeCreationListing::worktree),
           required("baseRef", &WorktreeCreationListing::baseRef),
           required("baseSource", &WorktreeCreationListing::baseSource),
           required("copiedFiles", &WorktreeCreationListing::copiedFiles),
           required("skippedFiles", &WorktreeCreationListing::skippedFiles));

}  // namespace tarvo
