#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

/// How near to the top a configuration layer stands. The integer is stored and is the rank: lower wins.
enum class ResolutionTier : std::uint8_t { orgManaged = 0, projectLocal = 1, personal = 2, builtin = 3 };

/// Strongest first.
inline constexpr std::array allResolutionTiers{ResolutionTier::orgManaged, ResolutionTier::projectLocal,
                                               ResolutionTier::personal, ResolutionTier::builtin};

/// Nothing outside 0 to 3.
[[nodiscard]] std::optional<ResolutionTier> resolutionTier(std::int64_t rank);

/// "Org-managed", "Project-local", "Personal", "Built-in".
[[nodiscard]] std::string_view label(ResolutionTier tier);

}  // namespace tarvo
