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
    /// How a person raises or lowers a limit; counts stay.
    Result<void, std::string> setLimit(CreatableResource resource, const CreationLimit& limit);

  private:
    GovernorKeeper(std::filesystem::path path, AgentCreationGovernor governor)
        : path_(std::move(path)), governor_(std::move(governor)) {}

    Result<void, std::string> replace(AgentCreationGovernor with);

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    AgentCreationGovernor governor_;
};

}  // namespace tarvo
