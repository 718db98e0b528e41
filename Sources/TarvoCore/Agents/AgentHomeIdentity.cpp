#include "Agents/AgentHomeIdentity.hpp"

#include <cstdint>

#include "Text/CharacterClasses.hpp"
#include "Text/Folding.hpp"
#include "Text/Graphemes.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

constexpr std::string_view nameless = "agent";

bool isAllowed(char32_t c) {
    return c == '.' || c == '_' || c == '-' || isAlphanumeric(c);
}

}  // namespace

std::string AgentHomeIdentity::slug(std::string_view from) {
    std::string joined;
    joined.reserve(from.size());
    for (const char32_t c : CodePoints(from)) {
        if (isAllowed(c)) {
            appendCodePoint(joined, c);
        } else {
            joined += '_';
        }
    }
    const auto first = joined.find_first_not_of("._");
    if (first == std::string::npos) return std::string(nameless);
    const auto last = joined.find_last_not_of("._");
    const auto trimmed = std::string_view(joined).substr(first, last - first + 1);
    return std::string(prefixOfCharacters(trimmed, maxSlugLength));
}

bool AgentHomeIdentity::isCanonical(std::string_view slug) {
    return AgentHomeIdentity::slug(slug) == slug;
}

std::string AgentHomeIdentity::uniqueSlug(std::string_view from,
                                          const std::vector<std::string>& existingSlugs) {
    std::set<std::string> taken;
    for (const auto& slug : existingSlugs) taken.insert(lowerCased(slug));
    return uniqueSlug(from, taken);
}

std::string AgentHomeIdentity::uniqueSlug(std::string_view from,
                                          const std::set<std::string>& takenLowercasedSlugs) {
    auto base = slug(from);
    if (takenLowercasedSlugs.count(lowerCased(base)) == 0) return base;
    for (std::uint64_t n = 2;; ++n) {
        const auto suffix = "-" + std::to_string(n);
        auto candidate = std::string(prefixOfCharacters(base, maxSlugLength - suffix.size())) + suffix;
        if (takenLowercasedSlugs.count(lowerCased(candidate)) == 0) return candidate;
    }
}

std::string AgentHomeIdentity::clientSlug(std::string_view from) {
    std::string slug;
    bool isBetween = false;
    for (const char c : lowerCased(from)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            isBetween = true;
            continue;
        }
        if (isBetween && !slug.empty()) slug += '-';
        isBetween = false;
        slug += c;
    }
    if (slug.empty()) return std::string(nameless);
    slug.resize(slug.size() < maxSlugLength ? slug.size() : maxSlugLength);
    return slug;
}

}  // namespace tarvo
