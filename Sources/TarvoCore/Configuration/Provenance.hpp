#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Configuration/ResolutionTier.hpp"

namespace tarvo {

/// Where a configured value came from.
struct Provenance {
    ResolutionTier tier = ResolutionTier::builtin;
    /// Absent for what no file said.
    std::optional<std::filesystem::path> sourcePath;
    /// The depth of the layer, as `FennimarkLayer` counts it.
    std::int64_t depth = 0;

    auto operator<=>(const Provenance&) const = default;
};

}  // namespace tarvo
