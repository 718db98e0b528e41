#include "TarvoHost/CredentialIssuer.hpp"

#include <algorithm>

#include "MCP/MCPCredentials.hpp"
#include "Platform/ConstantTime.hpp"
#include "Platform/Random.hpp"
#include "Platform/SHA256.hpp"

namespace tarvo {
namespace {

Result<void, std::string> writeCredentials(const std::filesystem::path& home,
                                           const MCPCredentials& credentials) {
    const auto file = TarvoPaths::mcpCredentialFile(home);
    if (auto made = createDirectories(file.parent_path(), 0700); !made)
        return failure(made.error().message());
    return saveState(file, credentials);
}

}  // namespace

CredentialIssuer::Issued CredentialIssuer::draw(const UUID& agentID) {
    return {agentID, secureRandomHex(32), UUID::random().text()};
}

CredentialIssuer::CredentialIssuer(const std::vector<AgentRosterRecord>& agents) {
    for (const auto& agent : agents) {
        if (agent.kind == AgentKind::ai) issued_.push_back(draw(agent.id));
    }
}

Result<void, std::string> CredentialIssuer::write(const AgentDirectory& directory, const HostPaths& paths,
                                                  std::uint16_t port, HostNotices& notices) {
    const std::lock_guard lock(mutex_);
    port_ = port;
    for (const auto& issued : issued_) {
        const MCPCredentials credentials{port, issued.token, issued.sessionID};
        if (&issued == &issued_.front()) {
            if (auto written = writeCredentials(paths.home, credentials); !written) return written;
        }
        const auto agent = directory.agent(issued.agentID);
        const auto home = agent ? directory.home(*agent) : std::nullopt;
        if (!home) {
            notices.push_back("Agent " + (agent ? agent->name : issued.agentID.text()) +
                              " has no home directory of its own and gets no credentials.");
        } else if (auto written = writeCredentials(*home, credentials); !written) {
            notices.push_back("Agent " + agent->name + " gets no credentials: " + written.error());
        }
    }
    return {};
}

Result<void, std::string> CredentialIssuer::provide(const UUID& agentID,
                                                    const std::filesystem::path& agentHome) {
    const std::lock_guard lock(mutex_);
    const auto isTheirs = [&](const Issued& issued) { return issued.agentID == agentID; };
    auto issued = std::find_if(issued_.begin(), issued_.end(), isTheirs);
    if (issued == issued_.end()) issued = issued_.insert(issued_.end(), draw(agentID));
    return writeCredentials(agentHome, {port_, issued->token, issued->sessionID});
}

void CredentialIssuer::revoke(const UUID& agentID) {
    const std::lock_guard lock(mutex_);
    std::erase_if(issued_, [&](const Issued& issued) { return issued.agentID == agentID; });
}

std::optional<UUID> CredentialIssuer::agent(std::string_view token, std::string_view sessionID) const {
    const std::lock_guard lock(mutex_);
    std::optional<UUID> found;
    for (const auto& issued : issued_) {
        const bool isToken = constantTimeEquals(issued.token, token);
        const bool isSession = constantTimeEquals(issued.sessionID, sessionID);
        if (isToken && isSession) found = issued.agentID;
    }
    return found;
}

SessionProofs::SessionProofs() : secret_(secureRandomBytes(32)) {}

std::string SessionProofs::proof(std::string_view sessionID) const {
    // Two nested hashes, as HMAC has them (RFC 2104), so that nothing can be appended to what was hashed.
    const auto inner = SHA256::digest(secret_ + "inner" + std::string(sessionID));
    return SHA256::hexText(SHA256::digest(secret_ + "outer" + SHA256::hexText(inner)));
}

bool SessionProofs::isValid(std::string_view sessionID, std::string_view given) const {
    return constantTimeEquals(proof(sessionID), given);
}

}  // namespace tarvo
