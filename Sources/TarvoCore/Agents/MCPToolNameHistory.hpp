#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

/// The names that tools once had, so that what was stored under one keeps its effect.
namespace MCPToolNameHistory {

/// Old name to current name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> renames{
    {{"bit_create", "bit_page_create"}}};

constexpr std::string_view current(std::string_view name) {
    for (const auto& [old, now] : renames) {
        if (old == name) return now;
    }
    return name;
}

/// The names in their order, each old one replaced.
std::vector<std::string> migrate(std::vector<std::string> capabilityKeys);

/// The map with its old keys moved to their current names; an entry that already stands there wins.
template <class T>
std::map<std::string, T> migrate(std::map<std::string, T> keyedByToolName) {
    for (const auto& [old, now] : renames) {
        if (auto entry = keyedByToolName.extract(std::string(old))) {
            entry.key() = std::string(now);
            keyedByToolName.insert(std::move(entry));
        }
    }
    return keyedByToolName;
}

}  // namespace MCPToolNameHistory

}  // namespace tarvo
