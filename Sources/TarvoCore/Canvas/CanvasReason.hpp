#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Canvas/CanvasOperationRejection.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What a reason for a change and the name of its actor must be: short plain text on one line.
namespace CanvasReason {

inline constexpr std::size_t characterLimit = 280;
inline constexpr std::size_t actorNameLimit = 80;

/// The reason without white space at its ends. Refused are a blank one, one above the limit, and one with a
/// control character, in this order.
[[nodiscard]] Result<std::string, CanvasOperationRejection> validate(std::string_view reason);

/// The name without white space at its ends, by the same rules; the refusal carries it as it was given.
[[nodiscard]] Result<std::string, CanvasOperationRejection> validateActorName(std::string_view name);

}  // namespace CanvasReason
}  // namespace tarvo
