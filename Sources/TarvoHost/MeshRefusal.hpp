#pragma once

#include <optional>
#include <string>

#include "Mesh/A2AErrorCode.hpp"
#include "Mesh/ErrorExtensionV1.hpp"

namespace tarvo {

/// Why the mesh did not do what it was asked. Nothing has changed then.
struct MeshRefusal {
    A2AErrorCode code = A2AErrorCode::invalidParams;
    /// Whole sentences for a model: why, and what to do next.
    std::string message;
    /// For a program, where a rule of the room refused.
    std::optional<ErrorExtensionV1> error{};
};

}  // namespace tarvo
