#include "TarvoHost/CredentialIssuer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "Platform/ConstantTime.hpp"
#include "Platform/Random.hpp"
#include "Platform/SHA256.hpp"
#include "TarvoHost/AgentHomeFiles.hpp"

namespace tarvo {
namespace {

Result<void, std::string> writeForUser(const std::filesystem::path& home, const MCPCredentials& credentials) {
    const auto file = TarvoPaths::mcpCredentialFile(home);
    if (auto made = createDirectories(file.parent_path(), 0700); !made)
        return failure(made.error().message());
    return saveState(file, credentials);
}

Result<void, std::string> writeForAgent(const std::filesystem::path& home,
                                        const MCPCredentials& credentials) {
    return AgentHomeFiles::write(home, &TarvoPaths::mcpCredentialFile,
                                 encodeJSON(credentials, storedJSON) + "\n");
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
    userHome_ = paths.home;
    if (auto written = writeFirst(); !written) return written;
    for (const auto& issued : issued_) {
        const auto agent = directory.agent(issued.agentID);
        const auto name = agent ? agent->name : issued.agentID.text();
        const auto home = agent ? directory.roster().home(*agent) : failure(AgentHomeTrouble::notADirectory);
        if (!home) {
            notices.push_back(
                fmt::format("Agent {} has no home directory of its own and gets no "
                            "credentials: its home {}. tarvo agent doctor tells more.",
                            name, description(home.error())));
        } else if (auto written = writeForAgent(*home, credentialsOf(issued)); !written) {
            notices.push_back("Agent " + name + " gets no credentials: " + written.error());
        }
    }
    return {};
}

MCPCredentials CredentialIssuer::credentialsOf(const Issued& issued) const {
    return {port_, issued.token, issued.sessionID};
}

Result<void, std::string> CredentialIssuer::writeFirst() const {
    if (!issued_.empty()) return writeForUser(userHome_, credentialsOf(issued_.front()));
    const auto removed = removeFile(TarvoPaths::mcpCredentialFile(userHome_));
    if (!removed && removed.error().code != ENOENT) return failure(removed.error().message());
    return {};
}

Result<void, std::string> CredentialIssuer::provide(const UUID& agentID,
                                                    const std::filesystem::path& agentHome) {
    const std::lock_guard lock(mutex_);
    if (revoked_.count(agentID) > 0) return failure("the agent was removed");
    const auto isTheirs = [&](const Issued& issued) { return issued.agentID == agentID; };
    auto issued = std::find_if(issued_.begin(), issued_.end(), isTheirs);
    if (issued == issued_.end()) {
        issued = issued_.insert(issued_.end(), draw(agentID));
        if (issued == issued_.begin()) {
            if (!writeFirst()) return failure("the file in the user's home cannot be written");
        }
    }
    return writeForAgent(agentHome, credentialsOf(*issued));
}

Result<void, std::string> CredentialIssuer::revoke(const UUID& agentID) {
    const std::lock_guard lock(mutex_);
    revoked_.insert(agentID);
    const bool wasFirst = !issued_.empty() && issued_.front().agentID == agentID;
    std::erase_if(issued_, [&](const Issued& issued) { return issued.agentID == agentID; });
    return wasFirst ? writeFirst() : Result<void, std::string>();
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

std::string SessionProofs::proof(std::string_view sessionID, const UUID& agentID) const {
    // Two nested hashes, as HMAC has them (RFC 2104), so that nothing can be appended to what was hashed.
    const auto inner = SHA256::digest(secret_ + "inner" + agentID.text() + std::string(sessionID));
    return SHA256::hexText(SHA256::digest(secret_ + "outer" + SHA256::hexText(inner)));
}

bool SessionProofs::isValid(std::string_view sessionID, const UUID& agentID, std::string_view given) const {
    return constantTimeEquals(proof(sessionID, agentID), given);
}

}  // namespace tarvo
