#include "TarvoHost/GovernorKeeper.hpp"

namespace tarvo {

Result<std::unique_ptr<GovernorKeeper>, std::string> GovernorKeeper::open(const HostPaths& paths,
                                                                          const Clock& clock,
                                                                          HostNotices& notices) {
    auto loaded = loadState<AgentCreationGovernor>(paths.governor(), clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    return std::unique_ptr<GovernorKeeper>(
        new GovernorKeeper(paths.governor(), std::move(*loaded).value_or(AgentCreationGovernor())));
}

Result<CreationDecision, std::string> GovernorKeeper::admit(const CreationRequest& request) {
    const std::lock_guard lock(mutex_);
    auto after = governor_;
    auto decision = after.admit(request);
    if (!decision.isAllowed()) return decision;
    if (auto kept = replace(std::move(after)); !kept) return failure(kept.error());
    return decision;
}

Result<void, std::string> GovernorKeeper::setLimit(CreatableResource resource, const CreationLimit& limit) {
    const std::lock_guard lock(mutex_);
    auto after = governor_;
    after.limits.limits[resource] = limit;
    return replace(std::move(after));
}

Result<void, std::string> GovernorKeeper::replace(AgentCreationGovernor with) {
    if (auto saved = storeState(path_, with); !saved) {
        return failure("the creation budget could not be recorded (" +
                       messageBelow(path_.parent_path(), saved.error()) + ")");
    }
    governor_ = std::move(with);
    return {};
}

AgentCreationGovernor GovernorKeeper::governor() const {
    const std::lock_guard lock(mutex_);
    return governor_;
}

}  // namespace tarvo
