#pragma once

#include <string>
#include <vector>

#include "Platform/RootDirectory.hpp"
#include "Providers/MaterializationPlan.hpp"

namespace tarvo {

/// Carries plans out beneath one directory. Blocks on the disk; two executors on one project do not guard
/// against each other.
class MaterializationExecutor {
  public:
    struct Outcome {
        // Paths.
        std::vector<std::string> applied;
        /// What was in line already.
        std::vector<std::string> skipped;
        std::vector<std::string> failed;
        /// The plan's own, then what carrying it out gave cause to tell.
        std::vector<std::string> notes;

        bool operator==(const Outcome&) const = default;
    };

    /// Every path of a plan must lie beneath `root`, which must outlive the executor.
    explicit MaterializationExecutor(const RootDirectory& root) : root_(root) {}

    /// In the order of the operations; a failure is recorded and the rest goes on.
    [[nodiscard]] Outcome apply(const MaterializationPlan& plan) const;

  private:
    const RootDirectory& root_;
};

}  // namespace tarvo
