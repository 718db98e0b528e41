#include "Providers/FennimarkProviderMaterializer.hpp"

#include <array>

#include "Providers/ClaudeCodeMaterializer.hpp"
#include "Providers/CodexMaterializer.hpp"
#include "Providers/LiveFileSnapshot.hpp"

namespace tarvo {
namespace {

constexpr std::array planners{ClaudeCodeMaterializer::plan, CodexMaterializer::plan};

}  // namespace

std::vector<MaterializationPlan> FennimarkProviderMaterializer::plans(
    const ProviderResolvedInput& forInput, const FileSnapshot& snapshot, const MaterializeOptions& options,
    const std::optional<std::string>& emitScriptPath) {
    std::vector<MaterializationPlan> plans;
    for (const auto plan : planners) plans.push_back(plan(forInput, snapshot, options, emitScriptPath));
    return plans;
}

std::vector<MaterializationExecutor::Outcome> FennimarkProviderMaterializer::materialize(
    const ProviderResolvedInput& input, const MaterializeOptions& options,
    const std::optional<std::string>& emitScriptPath, const RootDirectory& root) {
    const MaterializationExecutor executor(root);
    std::vector<MaterializationExecutor::Outcome> outcomes;
    for (const auto plan : planners) {
        // One provider's file may be a link to another's: each plan is made from what the last one left.
        const LiveFileSnapshot snapshot(root);
        outcomes.push_back(executor.apply(plan(input, snapshot, options, emitScriptPath), &snapshot));
    }
    return outcomes;
}

}  // namespace tarvo
