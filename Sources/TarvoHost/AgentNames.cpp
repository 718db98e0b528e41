#include "TarvoHost/AgentNames.hpp"

#include <algorithm>
#include <iterator>

#include "Text/Folding.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

std::string AgentNames::likeness(std::string_view name) {
    // What joins and varies characters shows nothing by itself.
    std::string visible;
    for (const char32_t point : CodePoints(name)) {
        const bool joins = point == 0x200C || point == 0x200D;
        const bool varies = (point >= 0xFE00 && point <= 0xFE0F) || (point >= 0xE0020 && point <= 0xE01EF);
        if (!joins && !varies) appendCodePoint(visible, point);
    }
    std::string words;
    for (const auto& word : splitAtWhiteSpace(visible))
        words += (words.empty() ? "" : " ") + std::string(word);
    return foldedCaseAndDiacritics(words);
}

Result<AgentRosterRecord, std::string> AgentNames::find(const std::vector<AgentRosterRecord>& among,
                                                        const std::string& named) {
    const auto id = UUID::parse(named);
    std::vector<AgentRosterRecord> found;
    std::copy_if(among.begin(), among.end(), std::back_inserter(found),
                 [&](const AgentRosterRecord& agent) { return id == agent.id; });
    if (found.empty())
        std::copy_if(among.begin(), among.end(), std::back_inserter(found),
                     [&](const AgentRosterRecord& agent) { return agent.name == named; });
    if (found.empty()) return failure("No agent is called " + named + ".");
    if (found.size() == 1) return std::move(found.front());
    std::string words = "Several agents are called " + named + ". Name one by its id:";
    for (const auto& each : found) words += " " + each.id.text();
    return failure(words);
}

std::string AgentNames::argument(const AgentRosterRecord& agent,
                                 const std::vector<AgentRosterRecord>& among) {
    const auto isCalledSo = [&](const AgentRosterRecord& other) { return other.name == agent.name; };
    const bool isPlain = std::all_of(agent.name.begin(), agent.name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == ' ';
    });
    if (agent.name.empty() || !isPlain || std::count_if(among.begin(), among.end(), isCalledSo) != 1)
        return agent.id.text();
    return agent.name.find(' ') == std::string::npos ? agent.name : "\"" + agent.name + "\"";
}

}  // namespace tarvo
