#include "Worktrees/WorktreeIncludeMatcher.hpp"

#include <fmt/format.h>

#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

std::string_view withoutOuterSlashes(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

}  // namespace

Result<WorktreeIncludeMatcher, std::string> WorktreeIncludeMatcher::parse(std::string_view text) {
    if (text.size() > maxBytes) return failure(fmt::format("it is longer than {} bytes", maxBytes));
    WorktreeIncludeMatcher matcher;
    text = withoutByteOrderMark(text);
    for (std::size_t number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        auto pattern = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (pattern.empty() || pattern.starts_with('#')) continue;
        if (pattern.size() > maxPatternBytes)
            return failure(fmt::format("line {} is longer than {} bytes", number, maxPatternBytes));
        if (matcher.rules.size() == maxPatterns)
            return failure(fmt::format("it has more than {} patterns", maxPatterns));

        const bool isNegated = pattern.starts_with('!');
        if (isNegated) pattern.remove_prefix(1);
        const bool isDirectoryOnly = pattern.ends_with('/');
        const bool beginsAtRoot = pattern.starts_with('/');
        pattern = withoutOuterSlashes(pattern);
        if (pattern.empty()) continue;
        const bool isAnchored = beginsAtRoot || pattern.find('/') != std::string_view::npos;
        const bool hasWildcard = pattern.find_first_of("*?[") != std::string_view::npos;
        matcher.rules.push_back({WorktreePattern(pattern, isAnchored), isNegated, isDirectoryOnly});
        if (hasWildcard || isNegated) {
            matcher.requiresTreeWalk = true;
        } else {
            matcher.literalPaths.emplace_back(pattern);
        }
    }
    return matcher;
}

bool WorktreeIncludeMatcher::matches(std::string_view path, bool isDirectory) const {
    std::u32string characters;
    for (const char32_t c : CodePoints(withoutOuterSlashes(path))) characters.push_back(c);
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if ((isDirectory || !rule->directoryOnly) && rule->pattern.matches(characters)) return !rule->negated;
    }
    return false;
}

}  // namespace tarvo
