#include "Mesh/ProviderOutputLines.hpp"

namespace tarvo::ProviderOutputLines {

std::optional<std::string_view> objectText(std::string_view line) {
    constexpr std::string_view blanks = " \t\r";
    if (line.size() > maxLineBytes) return std::nullopt;
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos || line[first] != '{') return std::nullopt;
    const auto last = line.find_last_not_of(blanks);
    if (line[last] != '}') return std::nullopt;
    return line.substr(first, last + 1 - first);
}

std::optional<std::string> readText(JSONReader& reader) {
    if (reader.kind() != JSONKind::string) {
        reader.skip();
        return std::nullopt;
    }
    const auto text = reader.string();
    return text ? std::optional(std::string(*text)) : std::nullopt;
}

bool isOfType(std::string_view line, std::string_view type) {
    const auto look = [&](std::string_view text) -> std::pair<bool, JSONFault> {
        JSONReader reader(text, {.maxDepth = maxDepth, .maxBytes = 3 * maxLineBytes});
        if (!reader.beginObject()) return {false, reader.fault()};
        while (const auto name = reader.nextKey()) {
            if (*name != "type") {
                reader.skip();
                continue;
            }
            if (reader.kind() != JSONKind::string) return {false, reader.fault()};
            return {reader.string() == type, reader.fault()};
        }
        return {false, reader.fault()};
    };
    const auto [matches, fault] = look(line);
    return fault == JSONFault::badUTF8 ? look(repaired(line)).first : matches;
}

}  // namespace tarvo::ProviderOutputLines
