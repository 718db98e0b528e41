#include "MCP/MCPCredentials.hpp"

#include <utility>

#include "MCP/TarvoPaths.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

Result<MCPCredentials, MCPCredentials::LoadError> MCPCredentials::load(
    const std::filesystem::path& agentHome) {
    constexpr std::size_t maxFileBytes = 64 * 1024;
    const auto text = readOwnFile(TarvoPaths::mcpCredentialFile(agentHome), maxFileBytes);
    if (!text) return failure(LoadError::unreadable);
    auto credentials = decodeJSON<MCPCredentials>(*text);
    if (!credentials) return failure(LoadError::malformed);
    if (credentials->token.empty() || credentials->port <= 0) return failure(LoadError::incomplete);
    return *std::move(credentials);
}

std::vector<MCPCredentials::Resolved> MCPCredentials::resolve(
    const std::optional<std::filesystem::path>& agentHome, const std::filesystem::path& hostHome) {
    MCPCredentialCandidates candidates(agentHome, hostHome);
    std::vector<Resolved> resolved;
    while (auto candidate = candidates.next()) resolved.push_back(*std::move(candidate));
    return resolved;
}

std::optional<MCPCredentials::Resolved> MCPCredentialCandidates::next() {
    if (const auto home = std::exchange(agentHome_, std::nullopt)) {
        if (auto own = MCPCredentials::load(*home)) {
            own_ = *own;
            return MCPCredentials::Resolved{*std::move(own), MCPCredentials::Source::agentHome};
        }
    }
    if (const auto home = std::exchange(hostHome_, std::nullopt)) {
        auto shared = MCPCredentials::load(*home);
        const bool isSameConnection =
            shared && own_ && own_->port == shared->port && own_->token == shared->token;
        if (shared && !isSameConnection)
            return MCPCredentials::Resolved{*std::move(shared), MCPCredentials::Source::host};
    }
    return std::nullopt;
}

}  // namespace tarvo
