#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "Agents/DefinitionIssue.hpp"

namespace tarvo {

/// The rules for names and lengths that all definitions and manifests obey. Lengths count characters as a
/// reader sees them, not bytes. Each function gives every complaint it has, and allocates nothing when it has
/// none.
namespace DefinitionRules {

/// What a name looks like, as a regular expression for the whole of it.
inline constexpr std::string_view namePattern = "^[a-z0-9]+(-[a-z0-9]+)*$";
inline constexpr std::size_t maxNameLength = 64;
inline constexpr std::size_t maxDescriptionLength = 1024;
inline constexpr std::size_t maxCompatibilityLength = 500;

[[nodiscard]] bool matchesNamePattern(std::string_view name);

[[nodiscard]] std::vector<DefinitionIssue> validateName(std::string_view name,
                                                        std::optional<std::string_view> mustMatchDirectory);
[[nodiscard]] std::vector<DefinitionIssue> validateDescription(std::string_view text);
[[nodiscard]] std::vector<DefinitionIssue> validateCompatibility(std::optional<std::string_view> text);
/// A name that is shown and never matched against anything.
[[nodiscard]] std::vector<DefinitionIssue> validateDisplayName(std::string_view value,
                                                               std::string_view field);

}  // namespace DefinitionRules
}  // namespace tarvo
