#include "MCP/MCPCredentials.hpp"

#include "MCP/TarvoPaths.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

Result<MCPCredentials, MCPCredentials::LoadError> MCPCredentials::load(
    const std::filesystem::path& agentHome) {
    constexpr std::size_t maxFileBytes = 64 * 1024;
    const auto text = readFile(TarvoPaths::mcpCredentialFile(agentHome), maxFileBytes);
    if (!text) return failure(LoadError::unreadable);
    auto credentials = decodeJSON<MCPCredentials>(*text);
    if (!credentials) return failure(LoadError::malformed);
    if (credentials->token.empty() || credentials->port <= 0) return failure(LoadError::incomplete);
    return *std::move(credentials);
}

std::vector<MCPCredentials::Resolved> MCPCredentials::resolve(
    const std::optional<std::filesystem::path>& agentHome, const std::filesystem::path& hostHome) {
    std::vector<Resolved> candidates;
    if (agentHome) {
        if (auto own = load(*agentHome)) candidates.push_back({*std::move(own), Source::agentHome});
    }
    if (auto shared = load(hostHome)) {
        const bool isSameConnection = !candidates.empty() &&
                                      candidates.front().credentials.port == shared->port &&
                                      candidates.front().credentials.token == shared->token;
        if (!isSameConnection) candidates.push_back({*std::move(shared), Source::host});
    }
    return candidates;
}

}  // namespace tarvo
