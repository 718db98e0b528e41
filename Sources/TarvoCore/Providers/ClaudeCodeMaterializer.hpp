#pragma once

#include <optional>
#include <string>

#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// Plans for the files that Claude Code reads: `.claude/agents`, `.claude/skills`, `CLAUDE.md` and the hooks
/// in
/// `.claude/settings.json`.
namespace ClaudeCodeMaterializer {

/// Without an `emitScriptPath` no hooks are registered. What cannot be done is a note in the plan.
[[nodiscard]] MaterializationPlan plan(const ProviderResolvedInput& input, const FileSnapshot& snapshot,
                                       const MaterializeOptions& options,
                                       const std::optional<std::string>& emitScriptPath);

}  // namespace ClaudeCodeMaterializer
}  // namespace tarvo
