#include "MCP/Tools/MCPTitleMatching.hpp"

#include <fmt/format.h>

#include "Text/Folding.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Fits = bool (*)(std::string_view title, std::string_view query);

constexpr Fits tiers[] = {
    [](std::string_view title, std::string_view query) { return title == query; },
    [](std::string_view title, std::string_view query) { return title.starts_with(query); },
    [](std::string_view title, std::string_view query) {
        return title.find(query) != std::string_view::npos;
    },
};

}  // namespace

std::string MCPTitleMatching::normalize(std::string_view text) {
    const auto folded = foldedCaseAndDiacritics(text);
    return fmt::format("{}", fmt::join(splitAtWhiteSpace(folded), " "));
}

bool MCPTitleMatching::matches(std::string_view query, std::string_view title) {
    return normalize(title).find(normalize(query)) != std::string::npos;
}

MCPTitleResolution MCPTitleMatching::resolve(std::string_view query, std::optional<std::string_view> type,
                                             const std::vector<MCPTitledCandidate>& among) {
    const auto wanted = normalize(query);
    if (wanted.empty()) return {MCPTitleResolution::NotFound{}};

    std::vector<std::string> titles;
    titles.reserve(among.size());
    for (const auto& candidate : among) titles.push_back(normalize(candidate.title));

    for (const auto fits : tiers) {
        std::vector<MCPTitledCandidate> hits;
        for (std::size_t i = 0; i < among.size(); ++i) {
            if ((!type || among[i].type == *type) && fits(titles[i], wanted)) hits.push_back(among[i]);
        }
        if (hits.size() == 1) return {MCPTitleResolution::Resolved{std::move(hits.front())}};
        if (!hits.empty()) return {MCPTitleResolution::Ambiguous{std::move(hits)}};
    }
    return {MCPTitleResolution::NotFound{}};
}

std::string MCPTitleMatching::ambiguityMessage(std::string_view query,
                                               const std::vector<MCPTitledCandidate>& candidates) {
    std::vector<std::string> told;
    told.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        told.push_back(fmt::format("\"{}\" ({}, id {})", candidate.title, candidate.type, candidate.id));
    }
    return fmt::format(
        "\"{}\" matches {} surfaces: {}. Ask the user which one they mean and then address it by id — do not "
        "pick one yourself, and do not create a new one.",
        query, candidates.size(), fmt::join(told, ", "));
}

}  // namespace tarvo
