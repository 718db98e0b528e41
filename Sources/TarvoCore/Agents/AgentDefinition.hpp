#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/DefinitionIssue.hpp"
#include "Agents/DefinitionSource.hpp"

namespace tarvo {

/// An agent as its Markdown file defines it: a header of fields, then the system prompt.
struct AgentDefinition {
    std::string name;
    std::string description;
    /// Absent means no restriction; an empty list means no tools at all.
    std::optional<std::vector<std::string>> tools;
    std::optional<std::string> model;
    std::vector<std::string> skills;
    std::string systemPrompt;
    std::filesystem::path fileURL;
    DefinitionSource source;

    /// Any text gives a definition; what is wrong with it, `validate` tells.
    [[nodiscard]] static AgentDefinition parse(std::filesystem::path agentFile, std::string_view contents,
                                               DefinitionSource source);

    /// The file's name without its extension.
    [[nodiscard]] std::string fileStem() const;

    [[nodiscard]] std::vector<DefinitionIssue> validate() const;
    /// No issue is an error; warnings do not count.
    [[nodiscard]] bool isValid() const;

    bool operator==(const AgentDefinition&) const = default;
};

}  // namespace tarvo
