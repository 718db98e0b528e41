#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/DefinitionIssue.hpp"
#include "Agents/DefinitionSource.hpp"

namespace tarvo {

/// A skill as its `SKILL.md` defines it.
struct SkillDefinition {
    std::string name;
    std::string description;
    std::optional<std::string> license;
    std::optional<std::string> compatibility;
    std::map<std::string, std::string> metadata;
    std::vector<std::string> allowedTools;
    std::string body;
    /// The directory that the file lies in.
    std::filesystem::path directory;
    DefinitionSource source;

    /// Any text gives a definition; what is wrong with it, `validate` tells.
    [[nodiscard]] static SkillDefinition parse(const std::filesystem::path& skillFile,
                                               std::string_view contents, DefinitionSource source);

    /// The last component of `directory`.
    [[nodiscard]] std::string directoryName() const;

    [[nodiscard]] std::vector<DefinitionIssue> validate() const;
    /// No issue is an error; warnings do not count.
    [[nodiscard]] bool isValid() const;

    bool operator==(const SkillDefinition&) const = default;
};

}  // namespace tarvo
