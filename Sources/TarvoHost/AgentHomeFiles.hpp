#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Result.hpp"

namespace tarvo {

/// The host's own files in an agent's home. An agent does as it likes there: no link leads any of them
/// elsewhere.
namespace AgentHomeFiles {

/// Where a file lies in a home; see `TarvoPaths`.
using Place = std::filesystem::path (*)(const std::filesystem::path& home);

/// Writes a secret (mode 0600); the home and the folders on the way are made. The error tells no path but
/// below the folder that all homes are in.
Result<void, std::string> write(const std::filesystem::path& home, Place place, std::string_view text);
/// Nothing when there is no such regular file of at most `maxBytes`.
[[nodiscard]] std::optional<std::string> read(const std::filesystem::path& home, Place place,
                                              std::size_t maxBytes);

}  // namespace AgentHomeFiles
}  // namespace tarvo
