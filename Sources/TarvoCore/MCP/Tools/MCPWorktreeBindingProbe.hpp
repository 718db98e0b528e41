#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "MCP/Tools/MCPSessionReading.hpp"

namespace tarvo {

/// Which git worktree a session was opened into, by the few files that tell it.
namespace MCPWorktreeBindingProbe {

/// The text of a file, or nothing for what is none or cannot be read.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

/// Looks at the directory alone, not at those above it. Nothing when it is the top of no checkout.
[[nodiscard]] std::optional<MCPWorktreeBinding> binding(const std::string& forWorkingDirectory,
                                                        const ReadFile& readFile);
/// The path without white space around it and without slashes at its end; nothing for a relative one.
[[nodiscard]] std::optional<std::string> normalizedDirectory(std::string_view path);
/// The git directory that a ".git" file in `directory` points to, absolute.
[[nodiscard]] std::optional<std::string> parseGitFile(std::string_view text, const std::string& directory);

}  // namespace MCPWorktreeBindingProbe
}  // namespace tarvo
