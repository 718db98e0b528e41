#include "Mesh/MeshCapabilityLedger.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Platform/ASCII.hpp"
#include "Platform/ConstantTime.hpp"
#include "Platform/HexText.hpp"

namespace tarvo {
namespace {

constexpr std::size_t tokenBytes = 32;

}  // namespace

MeshCapabilityToken MeshCapabilityToken::mint(const UUID& agentID) {
    SecureRandomSource random;
    return mint(agentID, random);
}

MeshCapabilityToken MeshCapabilityToken::mint(const UUID& agentID, RandomSource& random) {
    return {agentID, hexText(random.bytes(tokenBytes))};
}

bool MeshCapabilityToken::isWellFormed(std::string_view value) {
    return value.size() == 2 * tokenBytes && std::all_of(value.begin(), value.end(), [](char c) {
               return isDigit(c) || (c >= 'a' && c <= 'f');
           });
}

std::string MeshCapabilityLedger::issue(const UUID& agentID, const MeshHandle& handle,
                                        const std::optional<std::string>& token) {
    revoke(agentID);
    auto value = token ? *token : MeshCapabilityToken::mint(agentID).value;
    std::erase_if(agentByToken_, [&](const auto& entry) {
        if (entry.first != value) return false;
        tokenByAgent_.erase(entry.second);
        return true;
    });
    tokenByAgent_[agentID] = value;
    agentByToken_.emplace_back(value, agentID);
    handleByAgent_[agentID] = handle;
    agentByHandle_[handle] = agentID;
    return value;
}

void MeshCapabilityLedger::revoke(const UUID& agentID) {
    if (const auto held = tokenByAgent_.find(agentID); held != tokenByAgent_.end()) {
        std::erase_if(agentByToken_, [&](const auto& entry) { return entry.second == agentID; });
        tokenByAgent_.erase(held);
    }
    const auto named = handleByAgent_.find(agentID);
    if (named == handleByAgent_.end()) return;
    const auto handle = named->second;
    handleByAgent_.erase(named);
    const auto known = agentByHandle_.find(handle);
    if (known == agentByHandle_.end() || known->second != agentID) return;
    // Another agent may have been given the same handle; it is reached by it from now on.
    const auto other = std::find_if(handleByAgent_.begin(), handleByAgent_.end(),
                                    [&](const auto& entry) { return entry.second == handle; });
    if (other == handleByAgent_.end()) {
        agentByHandle_.erase(known);
    } else {
        known->second = other->first;
    }
}

std::optional<std::string> MeshCapabilityLedger::token(const UUID& forAgent) const {
    const auto found = tokenByAgent_.find(forAgent);
    return found == tokenByAgent_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<MeshHandle> MeshCapabilityLedger::handle(const UUID& forAgent) const {
    const auto found = handleByAgent_.find(forAgent);
    return found == handleByAgent_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<UUID> MeshCapabilityLedger::agentID(const MeshHandle& forHandle) const {
    const auto found = agentByHandle_.find(forHandle);
    return found == agentByHandle_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<UUID> MeshCapabilityLedger::agentID(std::string_view forToken) const {
    // Tokens differ, so at most one entry gives its bytes. No branch depends on which.
    UUID found;
    bool matched = false;
    for (const auto& [value, agent] : agentByToken_) {
        const bool equal = constantTimeEquals(value, forToken);
        const auto mask = static_cast<std::uint8_t>(-static_cast<int>(equal));
        for (std::size_t i = 0; i < found.bytes.size(); ++i)
            found.bytes[i] = static_cast<std::uint8_t>(found.bytes[i] | (agent.bytes[i] & mask));
        matched |= equal;
    }
    return matched ? std::optional(found) : std::nullopt;
}

bool MeshCapabilityLedger::constantTimeEquals(std::string_view a, std::string_view b) {
    return tarvo::constantTimeEquals(a, b);
}

}  // namespace tarvo
