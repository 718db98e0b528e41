#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Result.hpp"
#include "Worktrees/WorktreePattern.hpp"

namespace tarvo {

/// Which untracked files a new worktree gets a copy of: the patterns of an include file, a line each. They
/// are much like those of a `.gitignore`; docs/decisions/worktree-include.md tells where they differ.
class WorktreeIncludeMatcher {
  public:
    static constexpr std::size_t maxBytes = std::size_t{256} << 10;
    static constexpr std::size_t maxPatterns = 1000;
    static constexpr std::size_t maxPatternBytes = 1024;

    struct Rule {
        WorktreePattern pattern;
        bool negated = false;
        bool directoryOnly = false;
    };

    /// Fails, in words that name the line, on a file beyond the limits.
    [[nodiscard]] static Result<WorktreeIncludeMatcher, std::string> parse(std::string_view text);

    /// Whether the last rule that matches the path, which is relative to the repository, takes it in.
    [[nodiscard]] bool matches(std::string_view path, bool isDirectory) const;

    std::vector<Rule> rules;
    /// The patterns that name one path, without slashes at their ends.
    std::vector<std::string> literalPaths;
    /// Some pattern can be answered only by looking at every path there is.
    bool requiresTreeWalk = false;
};

}  // namespace tarvo
