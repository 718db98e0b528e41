#pragma once

#include <string>
#include <utility>
#include <vector>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// One complaint about a definition, shown to the person next to it.
struct DefinitionIssue {
    enum class Severity { error, warning };

    Severity severity = Severity::error;
    std::string field;
    std::string message;

    static DefinitionIssue error(std::string field, std::string message) {
        return {Severity::error, std::move(field), std::move(message)};
    }
    static DefinitionIssue warning(std::string field, std::string message) {
        return {Severity::warning, std::move(field), std::move(message)};
    }

    bool operator==(const DefinitionIssue&) const = default;
};

/// Whether one of them is an error; warnings make nothing invalid.
[[nodiscard]] bool holdsError(const std::vector<DefinitionIssue>& issues);

template <>
inline constexpr auto wire<DefinitionIssue::Severity> = words<DefinitionIssue::Severity>(
    {{DefinitionIssue::Severity::error, "error"}, {DefinitionIssue::Severity::warning, "warning"}});

}  // namespace tarvo
