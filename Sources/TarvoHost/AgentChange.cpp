#include "TarvoHost/AgentChange.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <utility>

#include "Agents/AIProvider.hpp"
#include "MCP/Tools/MCPCreationToolLogic.hpp"
#include "Text/Graphemes.hpp"
#include "Text/TerminalText.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

/// Texts may have lines and tabs, and nothing else that steers a terminal.
bool isPlainText(std::string_view text) {
    std::string flat(text);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
    return onOneLine(flat) == flat;
}

/// Characters that show nothing, with which a name could look like another; those that emoji and scripts are
/// joined with are none of them.
bool isInvisible(char32_t point) {
    constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180B, 0x180F}, {0x200B, 0x200B}, {0x200E, 0x200F}, {0x2060, 0x206F},   {0x3164, 0x3164},
        {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE001F}};
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [&](const auto& range) { return point >= range.first && point <= range.second; });
}

bool holdsInvisible(std::string_view text) {
    for (const char32_t point : CodePoints(text)) {
        if (isInvisible(point)) return true;
    }
    return false;
}

/// What is wrong with a text's length.
std::optional<std::string> lengthRefusal(std::string_view what, std::string_view text,
                                         std::size_t maxCharacters) {
    if (hasMoreCharactersThan(text, maxCharacters))
        return fmt::format("{} must be at most {} characters.", what, maxCharacters);
    const auto maxBytes = maxCharacters * AgentChange::maxBytesPerCharacter;
    if (text.size() > maxBytes) return fmt::format("{} must be at most {} bytes.", what, maxBytes);
    return std::nullopt;
}

bool isColor(std::string_view text) {
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::optional<std::string> personaRefusal(std::string_view what, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto refused = lengthRefusal(what, *text, AgentChange::maxPersonaCharacters)) return refused;
    if (!isPlainText(*text)) return fmt::format("{} must not contain control characters.", what);
    return std::nullopt;
}

std::optional<std::string> tagsRefusal(const std::vector<std::string>& tags) {
    if (tags.size() > AgentChange::maxTags)
        return fmt::format("tags may hold at most {}.", AgentChange::maxTags);
    for (const auto& tag : tags) {
        if (isBlank(tag) || lengthRefusal("tag", tag, AgentChange::maxTagCharacters) || onOneLine(tag) != tag)
            return fmt::format("every tag must be a text of 1 to {} characters on one line.",
                               AgentChange::maxTagCharacters);
    }
    return std::nullopt;
}

/// Nothing for an empty text, which takes back what was set.
std::optional<std::string> unlessEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

std::optional<std::string> AgentChange::nameRefusal(std::string_view what, std::string_view name) {
    if (isBlank(name)) return fmt::format("{} must not be empty.", what);
    if (trimmed(name) != name) return fmt::format("{} must not begin or end with white space.", what);
    if (auto refused = lengthRefusal(what, name, maxNameCharacters)) return refused;
    if (!isValidUTF8(name)) return fmt::format("{} must be UTF-8.", what);
    if (onOneLine(name) != name)
        return fmt::format("{} must not contain control characters or line breaks.", what);
    if (holdsInvisible(name)) return fmt::format("{} must not contain characters that show nothing.", what);
    if (UUID::parse(std::string(name)))
        return fmt::format("{} must not be an id: it would be taken for one.", what);
    return std::nullopt;
}

std::optional<std::string> AgentChange::refusal() const {
    if (name) {
        if (auto refused = nameRefusal("name", *name)) return refused;
    }
    const std::pair<std::string_view, const std::optional<std::string>*> persona[] = {
        {"role", &role}, {"focus", &focus}, {"style", &style}, {"tools", &tools}};
    for (const auto& [what, text] : persona) {
        if (auto refused = personaRefusal(what, *text)) return refused;
    }
    if (workingDirectory && !workingDirectory->empty()) {
        if (auto refused = MCPCreationToolLogic::workingDirectoryRefusal(*workingDirectory)) return refused;
        if (!isValidUTF8(*workingDirectory)) return "workingDirectory must be UTF-8.";
        if (workingDirectory->size() > PATH_MAX)
            return fmt::format("workingDirectory must be at most {} bytes.", PATH_MAX);
    }
    if (providerID && !providerID->empty() && AIProvider::provider(*providerID) == nullptr)
        return fmt::format("There is no provider \"{}\".", prefixOfCharacters(onOneLine(*providerID), 64));
    if (color && !color->empty() && !isColor(*color))
        return "color must be # and six hexadecimal digits, such as #4F46E5.";
    if (tags) return tagsRefusal(*tags);
    return std::nullopt;
}

void AgentChange::apply(AgentRosterRecord& agent) const {
    const auto generic = AgentPersonaRecord::generic();
    const auto setPersona = [](const std::optional<std::string>& to, std::string& field,
                               const std::string& otherwise) {
        if (to) field = to->empty() ? otherwise : *to;
    };
    if (name) agent.name = *name;
    setPersona(role, agent.persona.role, generic.role);
    setPersona(focus, agent.persona.focus, generic.focus);
    setPersona(style, agent.persona.style, generic.style);
    setPersona(tools, agent.persona.tools, generic.tools);
    if (workingDirectory) agent.defaultWorkingDirectory = unlessEmpty(*workingDirectory);
    if (providerID) agent.defaultProviderID = unlessEmpty(*providerID);
    if (color) agent.colorHex = unlessEmpty(*color);
    if (tags) agent.contextTags = *tags;
    if (mode) agent.autonomyMode = *mode;
}

}  // namespace tarvo
