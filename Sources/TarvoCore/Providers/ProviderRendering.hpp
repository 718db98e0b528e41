#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Agents/AgentDefinition.hpp"
#include "Agents/SkillDefinition.hpp"

namespace tarvo {

/// Definitions as the Markdown files that providers read. Reading one back gives the definition again, but
/// for the managed header at the head of its body and for what the header's plain form cannot say: line ends,
/// backslashes and double quotes in a text that needs quotes, separators within the items of a list.
namespace ProviderRendering {

/// The whole file, with a line feed at its end. `source` is where the definition came from.
[[nodiscard]] std::string agentMarkdown(const AgentDefinition& definition,
                                        const std::optional<std::filesystem::path>& source);
[[nodiscard]] std::string skillMarkdown(const SkillDefinition& definition,
                                        const std::optional<std::filesystem::path>& source);

/// The line that makes a generated file known as one.
[[nodiscard]] std::string managedHeader(const std::optional<std::filesystem::path>& source);

/// A text as a value of the header, on one line.
[[nodiscard]] std::string yamlScalar(std::string_view text);

}  // namespace ProviderRendering
}  // namespace tarvo
