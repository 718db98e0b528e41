#pragma once

#include <memory>
#include <mutex>

#include "Agents/AgentCreationGovernor.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// The one creation governor of the host, kept across restarts: what it admits is on disk before anything is
/// created.
class GovernorKeeper final : public CreationAdmitting {
  public:
    static Result<std::unique_ptr<GovernorKeeper>, std::string> open(const HostPaths& paths,
                                                                     const Clock& clock,
                                                                     HostNotices& notices);

    Result<CreationDecision, std::string> admit(const CreationRequest& request) override;
    [[nodiscard]] AgentCreationGovernor governor() const;

  private:
    GovernorKeeper(std::filesystem::path path, AgentCreationGovernor governor)
        : path_(std::move(path)), governor_(std::move(governor)) {}

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    AgentCreationGovernor governor_;
};

}  // namespace tarvo
