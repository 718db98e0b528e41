#include "Agents/MCPToolNameHistory.hpp"

namespace tarvo {

std::vector<std::string> MCPToolNameHistory::migrate(std::vector<std::string> capabilityKeys) {
    for (auto& key : capabilityKeys) {
        const auto now = current(key);
        if (now != key) key = std::string(now);
    }
    return capabilityKeys;
}

}  // namespace tarvo
