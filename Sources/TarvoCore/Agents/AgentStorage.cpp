#include "Agents/AgentStorage.hpp"

namespace tarvo {

std::vector<AgentStorageViolation> AgentStorageBudget::violations(const AgentStorageUsage& usage) const {
    std::vector<AgentStorageViolation> found;
    if (usage.memoryBytes > maxMemoryBytes)
        found.push_back({AgentStorageViolation::Memory{usage.memoryBytes, maxMemoryBytes}});
    if (usage.importedBytes > maxImportedBytes)
        found.push_back({AgentStorageViolation::Imported{usage.importedBytes, maxImportedBytes}});
    return found;
}

}  // namespace tarvo
