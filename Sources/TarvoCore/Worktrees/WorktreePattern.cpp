#include "Worktrees/WorktreePattern.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

struct NamedClass {
    std::u32string_view name;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

const std::vector<NamedClass>& namedClasses() {
    static const std::vector<NamedClass> table{
        {U"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
        {U"alpha", {{'A', 'Z'}, {'a', 'z'}}},
        {U"blank", {{' ', ' '}, {'\t', '\t'}}},
        {U"digit", {{'0', '9'}}},
        {U"lower", {{'a', 'z'}}},
        {U"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
        {U"space", {{' ', ' '}, {'\t', '\r'}}},
        {U"upper", {{'A', 'Z'}}},
        {U"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    };
    return table;
}

}  // namespace

bool WorktreePattern::Token::accepts(char32_t c) const {
    switch (kind) {
        case Kind::literal:
            return c == literal;
        case Kind::notSlash:
        case Kind::notSlashes:
            return c != U'/';
        case Kind::anything:
            return true;
        case Kind::oneOf:
            return isNegated != std::any_of(ranges.begin(), ranges.end(), [c](const Range& range) {
                       return c >= range.first && c <= range.last;
                   });
    }
    return false;
}

bool WorktreePattern::readClass(std::u32string_view text, std::size_t& at) {
    Token token{.kind = Token::Kind::oneOf};
    auto next = at + 1;
    if (next < text.size() && text[next] == U'^') {
        token.isNegated = true;
        ++next;
    }
    const auto first = next;
    const auto takeCharacter = [&] {
        if (text[next] == U'\\' && next + 1 < text.size()) ++next;
        return text[next++];
    };
    while (next < text.size() && (text[next] != U']' || next == first)) {
        if (text.substr(next, 2) == U"[:") {
            const auto end = text.find(U":]", next + 2);
            if (end != std::u32string_view::npos) {
                const auto name = text.substr(next + 2, end - next - 2);
                const auto& table = namedClasses();
                const auto known = std::find_if(table.begin(), table.end(),
                                                [&](const NamedClass& entry) { return entry.name == name; });
                if (known == table.end()) return false;
                for (const auto& [from, to] : known->ranges) token.ranges.push_back({from, to});
                next = end + 2;
                continue;
            }
        }
        const auto low = takeCharacter();
        auto high = low;
        if (next + 1 < text.size() && text[next] == U'-' && text[next + 1] != U']') {
            ++next;
            high = takeCharacter();
        }
        // A range that runs backwards is no regular expression.
        if (high < low) return false;
        token.ranges.push_back({low, high});
    }
    if (next >= text.size()) return false;
    at = next + 1;
    tokens_.push_back(std::move(token));
    return true;
}

WorktreePattern::WorktreePattern(std::string_view pattern, bool isAnchored) : isAnchored_(isAnchored) {
    std::u32string text;
    for (const char32_t c : CodePoints(pattern)) text.push_back(c);
    using Kind = Token::Kind;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == U'*') {
            const auto rest = std::u32string_view(text).substr(at);
            if (rest == U"**" || rest.starts_with(U"**/")) {
                tokens_.push_back({.kind = Kind::anything});
                at += 2;
            } else {
                tokens_.push_back({.kind = Kind::notSlashes});
                ++at;
            }
        } else if (text[at] == U'?') {
            tokens_.push_back({.kind = Kind::notSlash});
            ++at;
        } else if (text[at] == U'[') {
            if (!readClass(text, at)) {
                canMatch_ = false;
                return;
            }
        } else {
            tokens_.push_back({.kind = Kind::literal, .literal = text[at]});
            ++at;
        }
    }
    staysInOnePart_ =
        std::none_of(tokens_.begin(), tokens_.end(), [](const Token& token) { return token.accepts(U'/'); });
}

bool WorktreePattern::matches(std::u32string_view path) const {
    if (!canMatch_) return false;
    bool beginsAnywhere = !isAnchored_;
    if (beginsAnywhere && staysInOnePart_) {
        path = path.substr(path.rfind(U'/') + 1);
        beginsAnywhere = false;
    }
    // The states are how many tokens have been passed; all that are possible are followed at once.
    std::vector<std::uint32_t> states;
    std::vector<std::uint32_t> nextStates;
    std::vector<std::size_t> reachedAt(tokens_.size() + 1, 0);
    std::size_t step = 1;
    const auto reach = [&](std::vector<std::uint32_t>& into, std::size_t state) {
        for (; reachedAt[state] != step; ++state) {
            reachedAt[state] = step;
            into.push_back(static_cast<std::uint32_t>(state));
            if (state == tokens_.size() || !tokens_[state].repeats()) return;
        }
    };
    reach(states, 0);
    for (const char32_t c : path) {
        ++step;
        nextStates.clear();
        for (const auto state : states) {
            if (state == tokens_.size() || !tokens_[state].accepts(c)) continue;
            reach(nextStates, tokens_[state].repeats() ? state : state + 1);
        }
        if (beginsAnywhere && c == U'/') reach(nextStates, 0);
        states.swap(nextStates);
        if (states.empty() && !beginsAnywhere) return false;
    }
    return reachedAt.back() == step;
}

}  // namespace tarvo
