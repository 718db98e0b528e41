#include "Worktrees/GitPaths.hpp"

#include <algorithm>

namespace tarvo {

std::optional<std::string> unquotedGitPath(std::string_view printed) {
    if (!printed.starts_with('"')) return std::string(printed);
    constexpr std::string_view letters = "abtnvfr";
    constexpr std::string_view meanings = "\a\b\t\n\v\f\r";
    constexpr std::string_view octal = "01234567";
    std::string path;
    for (std::size_t at = 1; at < printed.size(); ++at) {
        if (printed[at] == '"') return at + 1 == printed.size() ? std::optional(path) : std::nullopt;
        if (printed[at] != '\\') {
            path += printed[at];
            continue;
        }
        if (++at >= printed.size()) break;
        if (const auto letter = letters.find(printed[at]); letter != std::string_view::npos) {
            path += meanings[letter];
        } else if (printed[at] == '"' || printed[at] == '\\') {
            path += printed[at];
        } else {
            const auto digits = printed.substr(at, 3);
            if (digits.size() < 3 || digits.find_first_not_of(octal) != std::string_view::npos) break;
            path += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
            at += 2;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> splitAtNul(std::string_view output) {
    std::vector<std::string_view> parts;
    while (!output.empty()) {
        const auto end = output.find('\0');
        parts.push_back(output.substr(0, end));
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    }
    return parts;
}

bool liesWithin(const std::filesystem::path& path, const std::filesystem::path& directory) {
    return std::mismatch(directory.begin(), directory.end(), path.begin(), path.end()).first ==
           directory.end();
}

}  // namespace tarvo
