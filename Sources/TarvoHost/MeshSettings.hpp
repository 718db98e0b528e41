#pragma once

#include <map>
#include <set>
#include <string>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshHandle.hpp"

namespace tarvo {

/// What the person set for the mesh, and how its agents are called; kept in a file. Agents stand in it by
/// their ids.
struct MeshSettings {
    /// Whether agents' conversations are stopped: nothing is sent then, by anyone.
    bool isStopped = false;
    /// For each agent the ids of those that it does not hear.
    std::map<std::string, std::set<std::string>> mutedByAgent{};
    std::map<std::string, MeshHandle> zoneByAgent{};
    /// Those that were removed are in it too: nobody gets the handle, and with it the tasks, of another.
    std::map<std::string, MeshHandle> handleByAgent{};
    bool operator==(const MeshSettings&) const = default;
};

/// A set of texts as a list.
struct TextSet {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::map<std::string, std::set<std::string>>& sets) {
        std::map<std::string, std::vector<std::string>> lists;
        if (!readJSON(from, lists)) return false;
        sets.clear();
        for (auto& [key, list] : lists) sets[key] = {list.begin(), list.end()};
        return true;
    }
    template <class Sink>
    static void write(Sink& to, const std::map<std::string, std::set<std::string>>& sets) {
        std::map<std::string, std::vector<std::string>> lists;
        for (const auto& [key, set] : sets) lists[key] = {set.begin(), set.end()};
        writeJSON(to, lists);
    }
};

template <>
inline constexpr auto wire<MeshSettings> = record(defaulted("isStopped", &MeshSettings::isStopped),
                                                  defaulted<TextSet>("mutedByAgent",
                                                                     &MeshSettings::mutedByAgent),
                                                  defaulted("zoneByAgent", &MeshSettings::zoneByAgent),
                                                  defaulted("handleByAgent", &MeshSettings::handleByAgent));

}  // namespace tarvo
