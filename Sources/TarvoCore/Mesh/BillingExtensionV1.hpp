#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

enum class MeshSettlementState { held, committed, released, expired, notBillable };
template <>
inline constexpr auto wire<MeshSettlementState> =
    words<MeshSettlementState>({{MeshSettlementState::held, "held"},
                                {MeshSettlementState::committed, "committed"},
                                {MeshSettlementState::released, "released"},
                                {MeshSettlementState::expired, "expired"},
                                {MeshSettlementState::notBillable, "not-billable"}});

enum class MeshBillingTier { tier1Local, tier2Platform };
template <>
inline constexpr auto wire<MeshBillingTier> = words<MeshBillingTier>(
    {{MeshBillingTier::tier1Local, "tier1-local"}, {MeshBillingTier::tier2Platform, "tier2-platform"}});

/// What a run costs and how that is settled.
struct BillingExtensionV1 {
    std::optional<std::string> reservationId{};
    std::optional<std::int64_t> creditCost{};
    MeshSettlementState settlementState = MeshSettlementState::notBillable;
    MeshBillingTier billingTier = MeshBillingTier::tier1Local;
    std::optional<std::string> settlementNote{};

    [[nodiscard]] JSONValue encoded() const { return encodeJSONValue(*this); }
    bool operator==(const BillingExtensionV1&) const = default;
};
template <>
inline constexpr auto wire<BillingExtensionV1> =
    record(absentWhenEmpty("reservationId", &BillingExtensionV1::reservationId),
           absentWhenEmpty("creditCost", &BillingExtensionV1::creditCost),
           required("settlementState", &BillingExtensionV1::settlementState),
           required("billingTier", &BillingExtensionV1::billingTier),
           absentWhenEmpty("settlementNote", &BillingExtensionV1::settlementNote));

}  // namespace tarvo
