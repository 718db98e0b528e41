#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mesh/MeshHandle.hpp"
#include "Platform/Random.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The bearer secret of one agent on the mesh.
struct MeshCapabilityToken {
    UUID agentID;
    /// 64 lower-case hexadecimal digits: 32 random bytes.
    std::string value;

    /// The default source is the system's secure one.
    [[nodiscard]] static MeshCapabilityToken mint(const UUID& agentID);
    [[nodiscard]] static MeshCapabilityToken mint(const UUID& agentID, RandomSource& random);
    /// Whether a text has the form of a token's value.
    [[nodiscard]] static bool isWellFormed(std::string_view value);
};

/// Who holds which token, one each. A plain value.
class MeshCapabilityLedger {
  public:
    /// Gives the token in force: the given one, else a new one. The agent's earlier token is worth nothing at
    /// once, and so is the same value in another agent's hands.
    std::string issue(const UUID& agentID, const MeshHandle& handle,
                      const std::optional<std::string>& token = std::nullopt);
    void revoke(const UUID& agentID);
    [[nodiscard]] std::optional<std::string> token(const UUID& forAgent) const;
    [[nodiscard]] std::optional<MeshHandle> handle(const UUID& forAgent) const;
    [[nodiscard]] std::optional<UUID> agentID(const MeshHandle& forHandle) const;
    /// Compares with every token there is, each in constant time: how long it takes tells neither whether nor
    /// where there is a match.
    [[nodiscard]] std::optional<UUID> agentID(std::string_view forToken) const;
    [[nodiscard]] static bool constantTimeEquals(std::string_view a, std::string_view b);

    [[nodiscard]] const std::map<UUID, std::string>& tokenByAgent() const { return tokenByAgent_; }
    [[nodiscard]] const std::map<UUID, MeshHandle>& handleByAgent() const { return handleByAgent_; }

  private:
    std::map<UUID, std::string> tokenByAgent_;
    /// One beside the other, as every lookup walks them all.
    std::vector<std::pair<std::string, UUID>> agentByToken_;
    std::map<UUID, MeshHandle> handleByAgent_;
    std::map<MeshHandle, UUID> agentByHandle_;
};

}  // namespace tarvo
