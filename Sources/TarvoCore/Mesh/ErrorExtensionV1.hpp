#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

enum class MeshErrorCode {
    loopProtection,
    insufficientCredits,
    budgetExhausted,
    tooManyConcurrentRuns,
    validationError,
    forbidden,
};
template <>
inline constexpr auto wire<MeshErrorCode> =
    words<MeshErrorCode>({{MeshErrorCode::loopProtection, "loop_protection"},
                          {MeshErrorCode::insufficientCredits, "insufficient_credits"},
                          {MeshErrorCode::budgetExhausted, "budget_exhausted"},
                          {MeshErrorCode::tooManyConcurrentRuns, "too_many_concurrent_runs"},
                          {MeshErrorCode::validationError, "validation_error"},
                          {MeshErrorCode::forbidden, "forbidden"}});

/// Why the room refused, for a program.
struct ErrorExtensionV1 {
    MeshErrorCode code = MeshErrorCode::validationError;
    bool retryable = false;
    std::optional<std::int64_t> retryAfterMs{};
    std::optional<std::string> detail{};

    [[nodiscard]] JSONValue encoded() const { return encodeJSONValue(*this); }
    bool operator==(const ErrorExtensionV1&) const = default;
};
template <>
inline constexpr auto wire<ErrorExtensionV1> = record(required("code", &ErrorExtensionV1::code),
                                                      required("retryable", &ErrorExtensionV1::retryable),
                                                      absentWhenEmpty("retryAfterMs",
                                                                      &ErrorExtensionV1::retryAfterMs),
                                                      absentWhenEmpty("detail", &ErrorExtensionV1::detail));

}  // namespace tarvo
