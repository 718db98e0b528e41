#include "TarvoHost/AgentNames.hpp"

#include <algorithm>

namespace tarvo {

Result<AgentRosterRecord, std::string> AgentNames::find(const std::vector<AgentRosterRecord>& among,
                                                        const std::string& named) {
    std::vector<AgentRosterRecord> found;
    for (const auto& agent : among) {
        if (agent.name == named || UUID::parse(named) == agent.id) found.push_back(agent);
    }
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
