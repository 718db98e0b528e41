#include "Agents/DefinitionRules.hpp"

#include <string>

#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr bool isNameLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string exceeds(std::string_view field, std::size_t limit) {
    return std::string(field) + " exceeds " + std::to_string(limit) + " characters.";
}

std::string isRequired(std::string_view field) {
    return std::string(field) + " is required.";
}

}  // namespace

bool DefinitionRules::matchesNamePattern(std::string_view name) {
    bool afterLetter = false;
    for (const char c : name) {
        const bool isLetter = isNameLetter(c);
        if (!isLetter && (c != '-' || !afterLetter)) return false;
        afterLetter = isLetter;
    }
    return afterLetter;
}

std::vector<DefinitionIssue> DefinitionRules::validateName(
    std::string_view name, std::optional<std::string_view> mustMatchDirectory) {
    std::vector<DefinitionIssue> issues;
    const auto complain = [&](std::string message) {
        issues.push_back(DefinitionIssue::error("name", std::move(message)));
    };
    if (name.empty()) {
        complain(isRequired("name"));
        return issues;
    }
    if (hasMoreCharactersThan(name, maxNameLength)) complain(exceeds("name", maxNameLength));
    if (!matchesNamePattern(name))
        complain(
            "name must be lowercase letters, numbers and single hyphens (no leading, trailing, or "
            "consecutive hyphens).");
    if (mustMatchDirectory && *mustMatchDirectory != name)
        complain("name “" + std::string(name) + "” must match its directory “" +
                 std::string(*mustMatchDirectory) + "”.");
    return issues;
}

std::vector<DefinitionIssue> DefinitionRules::validateDescription(std::string_view text) {
    std::vector<DefinitionIssue> issues;
    if (isBlank(text)) issues.push_back(DefinitionIssue::error("description", isRequired("description")));
    if (hasMoreCharactersThan(text, maxDescriptionLength))
        issues.push_back(DefinitionIssue::error("description", exceeds("description", maxDescriptionLength)));
    return issues;
}

std::vector<DefinitionIssue> DefinitionRules::validateCompatibility(std::optional<std::string_view> text) {
    if (!text || !hasMoreCharactersThan(*text, maxCompatibilityLength)) return {};
    return {DefinitionIssue::error("compatibility", exceeds("compatibility", maxCompatibilityLength))};
}

std::vector<DefinitionIssue> DefinitionRules::validateDisplayName(std::string_view value,
                                                                  std::string_view field) {
    const auto complaint = [&](std::string message) {
        return std::vector{DefinitionIssue::error(std::string(field), std::move(message))};
    };
    if (isBlank(value)) return complaint(isRequired(field));
    if (hasMoreCharactersThan(value, maxNameLength)) return complaint(exceeds(field, maxNameLength));
    return {};
}

}  // namespace tarvo
