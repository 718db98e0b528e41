#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Mesh/MeshDeliveryDecision.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/MeshVisibility.hpp"

namespace tarvo {

/// All that a decision about one message needs. What it refers to must outlive it: a decision copies nothing.
struct MeshRoutingContext {
    const MeshHandle& sender;
    const MeshHandle& recipient;
    MeshVisibility visibility = MeshVisibility::directed;
    const std::set<MeshHandle>& addressees;
    std::optional<MeshHandle> messageZone{};
    std::optional<MeshHandle> recipientZone{};
    const std::set<MeshHandle>& mutedSenders;
    bool threadIsOpen = true;
    bool recipientIsRunnable = true;
    std::int64_t cascadeRunsRemaining = 0;
    /// As `MeshRoutingRules::normalised` gives them.
    const std::unordered_set<std::string>& recentBodies;
    std::string_view body;
};

/// Who hears what, decided before any model runs.
namespace MeshRoutingRules {

/// The first rule that fails, cheap tests first and the body last; else `deliver`.
[[nodiscard]] MeshDeliveryDecision decide(const MeshRoutingContext& context);
/// A body for comparison: lower case, every stretch of white space one blank, none at the ends.
[[nodiscard]] std::string normalised(std::string_view body);

}  // namespace MeshRoutingRules
}  // namespace tarvo
