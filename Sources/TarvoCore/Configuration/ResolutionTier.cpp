#include "Configuration/ResolutionTier.hpp"

namespace tarvo {

std::optional<ResolutionTier> resolutionTier(std::int64_t rank) {
    for (const auto tier : allResolutionTiers) {
        if (static_cast<std::int64_t>(tier) == rank) return tier;
    }
    return std::nullopt;
}

std::string_view label(ResolutionTier tier) {
    switch (tier) {
        case ResolutionTier::orgManaged:
            return "Org-managed";
        case ResolutionTier::projectLocal:
            return "Project-local";
        case ResolutionTier::personal:
            return "Personal";
        case ResolutionTier::builtin:
            return "Built-in";
    }
    return {};
}

}  // namespace tarvo
