#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Configuration/ResolutionTier.hpp"

namespace tarvo {

/// One place that configuration comes from.
struct FennimarkLayer {
    ResolutionTier tier = ResolutionTier::builtin;
    /// The `.fennimark` directory; absent for the two tiers that are handed in, `orgManaged` and `builtin`.
    std::optional<std::filesystem::path> directory;
    /// For `projectLocal` the steps down from the repository root, 0 being the root; 0 for the other tiers.
    std::int64_t depth = 0;

    auto operator<=>(const FennimarkLayer&) const = default;
};

}  // namespace tarvo
