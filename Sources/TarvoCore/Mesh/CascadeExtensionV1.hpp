#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Mesh/SchemaViolation.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What a whole cascade may still spend.
struct CascadeTreeBudget {
    static constexpr std::int64_t maxRuns = 100'000;
    static constexpr std::int64_t maxCredits = 50'000'000;

    std::int64_t runs = 0;
    std::int64_t credits = 0;

    /// The smaller of both, field by field.
    [[nodiscard]] CascadeTreeBudget combined(const CascadeTreeBudget& withClaim) const;
    /// One run and that many credits less, neither below zero.
    [[nodiscard]] CascadeTreeBudget spendingOneRun(std::int64_t creditsSpent) const;
    /// No run or no credit is left.
    [[nodiscard]] bool isExhausted() const;
    bool operator==(const CascadeTreeBudget&) const = default;
};
template <>
inline constexpr auto wire<CascadeTreeBudget> = record(required("runs", &CascadeTreeBudget::runs),
                                                       required("credits", &CascadeTreeBudget::credits));

/// How far a message is from what began it all, and what the cascade may still spend.
struct CascadeExtensionV1 {
    static constexpr std::int64_t maxDepth = 64;
    static constexpr std::size_t maxHostPath = 64;
    /// In characters.
    static constexpr std::size_t maxOriginHost = 253;

    std::int64_t triggerDepth = 0;
    std::string rootTriggerId{};
    CascadeTreeBudget treeBudgetRemaining{};
    std::string originHost{};
    std::vector<std::string> hostPath{};

    [[nodiscard]] JSONValue encoded() const { return encodeJSONValue(*this); }
    /// Stops at the first fault. A number that is not finite or beyond 64 bits is out of range.
    [[nodiscard]] static Result<CascadeExtensionV1, SchemaViolation> decode(const JSONValue& payload);
    /// The payload for the next hop. A full path stays as it is.
    [[nodiscard]] CascadeExtensionV1 forwarding(std::string_view appendingHost, std::int64_t depth,
                                                const CascadeTreeBudget& budget) const;
    /// Whether it has come by one of these hosts.
    [[nodiscard]] bool suspectsSelfLoop(const std::set<std::string>& ourHosts) const;
    bool operator==(const CascadeExtensionV1&) const = default;
};
template <>
inline constexpr auto wire<CascadeExtensionV1> =
    record(required("triggerDepth", &CascadeExtensionV1::triggerDepth),
           required("rootTriggerId", &CascadeExtensionV1::rootTriggerId),
           required("treeBudgetRemaining", &CascadeExtensionV1::treeBudgetRemaining),
           required("originHost", &CascadeExtensionV1::originHost),
           required("hostPath", &CascadeExtensionV1::hostPath));

}  // namespace tarvo
