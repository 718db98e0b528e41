#include "Mesh/UTF8ByteBudget.hpp"

#include <algorithm>
#include <limits>

#include "Text/Graphemes.hpp"

namespace tarvo::UTF8ByteBudget {

Prefix prefix(std::string_view text, std::int64_t maxBytes) {
    const auto limit = maxBytes < 1 ? std::size_t{0} : static_cast<std::size_t>(maxBytes);
    if (text.size() <= limit) return {text, 0};
    std::size_t kept = 0;
    while (kept < limit) {
        const auto character = prefixOfCharacters(text.substr(kept), 1);
        if (character.size() > limit - kept) break;
        kept += character.size();
    }
    return {text.substr(0, kept), text.size() - kept};
}

std::int64_t sectionBudget(std::int64_t cap, std::int64_t assembledBytes, std::int64_t sectionBytes) {
    const auto gained = std::max<std::int64_t>(sectionBytes, 0) - std::max<std::int64_t>(assembledBytes, 0);
    std::int64_t budget = 0;
    if (__builtin_add_overflow(cap, gained, &budget))
        return cap > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return std::max<std::int64_t>(budget, 0);
}

}  // namespace tarvo::UTF8ByteBudget
