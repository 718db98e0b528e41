// However a roster file looks, nothing of it is lost: what is not kept as it was has been understood, and
// comes back from its file unchanged. What may be deleted is one directory's name, and no other agent's.

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Agents/AgentHomeIdentity.hpp"
#include "Agents/AgentRosterCodec.hpp"
#include "Agents/AgentRosterGarbageCollector.hpp"
#include "Text/Folding.hpp"

namespace {

using namespace tarvo;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto recovered = AgentRosterCodec::recover(text);
    const auto& report = recovered.report;
    require(report.loadSource != AgentRosterLoadSource::missing);
    const bool isOurs =
        report.loadSource == AgentRosterLoadSource::decoded && !report.unsupportedFutureVersion;
    require(isOurs || recovered.preservedSourceData == text);
    const auto encoded = AgentRosterCodec::encode(recovered.state);
    require(encoded && AgentRosterCodec::recover(*encoded).state == recovered.state);

    std::set<UUID> all;
    for (const auto& agent : recovered.state.agents) {
        all.insert(agent.id);
        require(AgentHomeIdentity::isCanonical(AgentHomeIdentity::slug(AgentHomeIdentity::slug(agent.name))));
    }
    if (all.empty()) return 0;
    const auto plan = AgentRosterGarbageCollector::deletionPlan(recovered.state, {*all.begin()});
    require(plan.isSafeToApply() == !report.blocksDeletion());
    require(plan.isSafeToApply() || plan.remainingState == recovered.state);
    for (const auto& slug : plan.homeSlugsToRemove) {
        require(!slug.empty() && slug != "." && slug != ".." && slug.find('/') == std::string::npos);
        require(
            std::none_of(plan.remainingState.agents.begin(), plan.remainingState.agents.end(),
                         [&](const auto& agent) { return lowerCased(agent.resolvedHomeSlug()) == slug; }));
    }
    return 0;
}
