#pragma once

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// An agent's answer to a thread of the mesh, sent to the host that the agent's home names.
class MeshReply {
  public:
    explicit MeshReply(std::filesystem::path agentHome) : agentHome_(std::move(agentHome)) {}

    struct Failure {
        bool isHostMissing = false;
        /// Whole sentences, the host's where it refused.
        std::string message;
    };
    /// One line that tells what happened.
    [[nodiscard]] Result<std::string, Failure> send(const UUID& threadID, const std::string& answer) const;

  private:
    std::filesystem::path agentHome_;
};

}  // namespace tarvo
