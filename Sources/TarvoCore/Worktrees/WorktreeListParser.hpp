#pragma once

#include <string_view>
#include <vector>

#include "Worktrees/WorktreeRef.hpp"

namespace tarvo {

namespace WorktreeListParser {

/// Reads what "git worktree list --porcelain" prints. Unknown keys are passed over, as are lines outside a
/// record.
[[nodiscard]] std::vector<WorktreeRef> parse(std::string_view text);

}  // namespace WorktreeListParser
}  // namespace tarvo
