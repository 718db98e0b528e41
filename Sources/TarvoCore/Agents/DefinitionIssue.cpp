#include "Agents/DefinitionIssue.hpp"

#include <algorithm>

namespace tarvo {

bool holdsError(const std::vector<DefinitionIssue>& issues) {
    return std::any_of(issues.begin(), issues.end(), [](const DefinitionIssue& issue) {
        return issue.severity == DefinitionIssue::Severity::error;
    });
}

}  // namespace tarvo
