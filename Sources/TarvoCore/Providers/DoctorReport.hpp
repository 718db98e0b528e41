#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo::FennimarkProviderMaterializer {

/// What was resolved, where it came from and what is amiss, for a person; with plans, what they would do.
/// Lines without a line feed after the last. What names and descriptions hold cannot make a line of its own.
[[nodiscard]] std::string doctorReport(
    const ProviderResolvedInput& input,
    const std::optional<std::vector<MaterializationPlan>>& plans = std::nullopt);

}  // namespace tarvo::FennimarkProviderMaterializer
