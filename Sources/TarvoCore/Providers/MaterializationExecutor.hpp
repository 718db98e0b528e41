#pragma once

#include <string>
#include <vector>

#include "Platform/RootDirectory.hpp"
#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationPlan.hpp"

namespace tarvo {

/// Carries plans out beneath one directory. Blocks on the disk; two executors on one project do not guard
/// against each other.
///
/// Nothing is written outside the directory or through a link, and nothing that a person wrote is replaced:
/// - A file that holds the wanted contents already is skipped, whatever the condition of its write.
/// - Otherwise the condition is checked against what stands there at that moment, and again just before the
///   file is replaced. A file without text (no UTF-8, too long, not to be read) counts as a person's. A
///   directory, a FIFO or a device is never replaced.
/// - A link is replaced, never written through, and what it leads to stays as it is. Under `NoUserFile` any
///   link may go. Under `SameText` the text that it leads to now, within the directory, must be the one that
///   the plan was made from, or there must be nothing at its end if the plan was made from no text: the new
///   file then says all that was to be read at the path.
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
        /// Whose plan it was.
        std::string provider{};

        bool operator==(const Outcome&) const = default;
    };

    /// Every path of a plan must lie beneath `root`, which must outlive the executor.
    explicit MaterializationExecutor(const RootDirectory& root) : root_(root) {}

    /// In the order of the operations; a failure is recorded and the rest goes on. A file that `justSeen`,
    /// the disk as the plan was made from it a moment ago, shows with the wanted contents is in line without
    /// another look: nothing is written for it either way.
    [[nodiscard]] Outcome apply(const MaterializationPlan& plan,
                                const FileSnapshot* justSeen = nullptr) const;
    /// What would come of `apply` as things stand. Nothing is written; a disk that would turn out to be
    /// full is not foreseen.
    [[nodiscard]] Outcome preview(const MaterializationPlan& plan) const;

  private:
    const RootDirectory& root_;
};

}  // namespace tarvo
