#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/MeshMailbox.hpp"

namespace tarvo {

/// Waiting mail as the text that opens an agent's next run.
namespace MeshPendingWorkContext {

inline constexpr std::string_view fence = "~~~tarvo-mesh~~~";

/// Each body stands between two fences, and the fence is taken out of it wherever it stands, also where that
/// first makes one. Nothing for no entries.
[[nodiscard]] std::optional<std::string> render(const std::vector<MeshMailbox::Entry>& entries);

}  // namespace MeshPendingWorkContext
}  // namespace tarvo
