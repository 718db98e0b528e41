#pragma once

#include <optional>
#include <string>

#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// Plans for the files that Codex reads: `AGENTS.md`, or `AGENTS.override.md` where there is one, and
/// `.agents/skills`.
namespace CodexMaterializer {

/// With an `emitScriptPath` a note tells how its hooks are registered by hand: the configuration that they
/// belong into is not the project's. What cannot be done is a note in the plan.
[[nodiscard]] MaterializationPlan plan(const ProviderResolvedInput& input, const FileSnapshot& snapshot,
                                       const MaterializeOptions& options,
                                       const std::optional<std::string>& emitScriptPath);

}  // namespace CodexMaterializer
}  // namespace tarvo
