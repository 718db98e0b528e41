#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

/// A surface that can be found by its title.
struct MCPTitledCandidate {
    std::string id;
    std::string title;
    std::string type;

    bool operator==(const MCPTitledCandidate&) const = default;
};

struct MCPTitleResolution {
    struct Resolved {
        MCPTitledCandidate candidate;
        bool operator==(const Resolved&) const = default;
    };
    struct Ambiguous {
        std::vector<MCPTitledCandidate> candidates;
        bool operator==(const Ambiguous&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    std::variant<Resolved, Ambiguous, NotFound> match;

    bool operator==(const MCPTitleResolution&) const = default;
};

/// Finds a surface by what a person calls it.
namespace MCPTitleMatching {

/// Without case and diacritics, white space as single blanks.
std::string normalize(std::string_view text);
/// Whether the title contains the query, both normalized.
bool matches(std::string_view query, std::string_view title);
/// Equal titles, else those that begin with the query, else those that contain it. With a type only
/// candidates of that type count.
MCPTitleResolution resolve(std::string_view query, std::optional<std::string_view> type,
                           const std::vector<MCPTitledCandidate>& among);
std::string ambiguityMessage(std::string_view query, const std::vector<MCPTitledCandidate>& candidates);

}  // namespace MCPTitleMatching

}  // namespace tarvo
