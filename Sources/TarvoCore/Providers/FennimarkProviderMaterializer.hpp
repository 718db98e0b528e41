#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/RootDirectory.hpp"
#include "Providers/DoctorDocument.hpp"
#include "Providers/DoctorReport.hpp"
#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationExecutor.hpp"
#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderInput.hpp"

/// From a resolved configuration to every provider's files: the input, the plans, the reports, the deed.
namespace tarvo::FennimarkProviderMaterializer {

/// Claude Code's plan, then Codex's. Without an `emitScriptPath` no session hooks are registered.
[[nodiscard]] std::vector<MaterializationPlan> plans(const ProviderResolvedInput& forInput,
                                                     const FileSnapshot& snapshot,
                                                     const MaterializeOptions& options,
                                                     const std::optional<std::string>& emitScriptPath);

/// Makes the plans from what is on the disk and carries them out. `root` is the input's project root, opened.
/// Blocks; gives what came of each plan, in their order.
[[nodiscard]] std::vector<MaterializationExecutor::Outcome> materialize(
    const ProviderResolvedInput& input, const MaterializeOptions& options,
    const std::optional<std::string>& emitScriptPath, const RootDirectory& root);

}  // namespace tarvo::FennimarkProviderMaterializer
