#include "Agents/AgentCreationGovernor.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tarvo {
namespace {

std::string counterKey(std::string_view agentID, CreatableResource resource) {
    std::string key(agentID);
    key += '\x01';
    key += wireWord(resource);
    return key;
}

// A budget told wrong by a wrapped sum would be worse than none.
std::int64_t sum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) std::abort();
    return result;
}

std::int64_t difference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) std::abort();
    return result;
}

std::int64_t remaining(std::int64_t limit, std::int64_t used) {
    return std::max<std::int64_t>(difference(limit, used), 0);
}

std::int64_t count(const std::vector<Milliseconds>& stamps) {
    return static_cast<std::int64_t>(stamps.size());
}

}  // namespace

void AgentCreationLineage::recordAgentCreated(std::string_view agentID, std::string_view by) {
    creatorByAgent.insert_or_assign(std::string(agentID), std::string(by));
}

std::optional<std::string> AgentCreationLineage::creator(std::string_view of) const {
    const auto at = creatorByAgent.find(std::string(of));
    return at != creatorByAgent.end() ? std::optional(at->second) : std::nullopt;
}

bool AgentCreationLineage::wasCreatedByAgent(std::string_view agentID) const {
    return creatorByAgent.contains(std::string(agentID));
}

std::vector<std::string> AgentCreationLineage::recordedAgentIDs() const {
    std::vector<std::string> ids;
    for (const auto& [agentID, creator] : creatorByAgent) ids.push_back(agentID);
    return ids;
}

AgentCreationGovernor::AgentCreationGovernor(CreationLimitTable limitTable, AgentCreationLineage knownLineage)
    : limits(std::move(limitTable)), lineage(std::move(knownLineage)) {}

CreationDecision AgentCreationGovernor::decide(const CreationRequest& request) const {
    const auto& [agentID, claimedCreator] = request.requester;
    if (request.resource == CreatableResource::agent) {
        // Both are believed, so that a caller that leaves the claim out is still caught.
        auto creator = claimedCreator ? claimedCreator : lineage.creator(agentID);
        if (creator) {
            return CreationDecision::deny(
                {CreationDenial::AgentCreationDepthExceeded{agentID, *std::move(creator)}});
        }
    }
    const auto& limit = limits[request.resource];
    const auto key = counterKey(agentID, request.resource);
    if (total(key) >= limit.totalCap) {
        return CreationDecision::deny(
            {CreationDenial::CapExhausted{request.resource, agentID, limit.totalCap}});
    }
    const auto recent = window(key, request.timestampMS, limit.intervalMS);
    if (!recent.empty() && count(recent) >= limit.maxPerInterval) {
        const Milliseconds resetsAt{sum(recent.front().value, limit.intervalMS)};
        return CreationDecision::deny({CreationDenial::RateLimited{
            request.resource, agentID, limit.maxPerInterval, limit.intervalMS, resetsAt}});
    }
    return CreationDecision::allow();
}

CreationDecision AgentCreationGovernor::admit(const CreationRequest& request) {
    auto decision = decide(request);
    if (!decision.isAllowed()) return decision;

    const auto& limit = limits[request.resource];
    const auto key = counterKey(request.requester.agentID, request.resource);
    auto stamps = window(key, request.timestampMS, limit.intervalMS);
    stamps.push_back(request.timestampMS);
    const auto kept = std::clamp<std::int64_t>(limit.maxPerInterval, 0, count(stamps));
    stamps.erase(stamps.begin(), stamps.end() - kept);
    recentCreations_.insert_or_assign(key, std::move(stamps));

    auto& created = totalCreations_[key];
    created = sum(created, 1);
    if (request.resource == CreatableResource::agent && request.newAgentID) {
        lineage.recordAgentCreated(*request.newAgentID, request.requester.agentID);
    }
    return decision;
}

std::int64_t AgentCreationGovernor::creationCount(std::string_view agentID,
                                                  CreatableResource resource) const {
    return total(counterKey(agentID, resource));
}

std::int64_t AgentCreationGovernor::remainingCap(std::string_view agentID, CreatableResource resource) const {
    return remaining(limits[resource].totalCap, creationCount(agentID, resource));
}

std::int64_t AgentCreationGovernor::remainingInInterval(std::string_view agentID, CreatableResource resource,
                                                        Milliseconds atMS) const {
    const auto& limit = limits[resource];
    return remaining(limit.maxPerInterval,
                     count(window(counterKey(agentID, resource), atMS, limit.intervalMS)));
}

void AgentCreationGovernor::recordAgentCreated(std::string_view agentID, std::string_view by) {
    lineage.recordAgentCreated(agentID, by);
}

std::vector<Milliseconds> AgentCreationGovernor::window(const std::string& key, Milliseconds end,
                                                        std::int64_t intervalMS) const {
    std::vector<Milliseconds> stamps;
    const auto at = recentCreations_.find(key);
    if (at == recentCreations_.end()) return stamps;
    const auto before = difference(end.value, intervalMS);
    for (const auto stamp : at->second) {
        // A stamp later than the end stays: a clock set back must not hand out a fresh budget.
        if (stamp.value > before) stamps.push_back(stamp);
    }
    return stamps;
}

std::int64_t AgentCreationGovernor::total(const std::string& key) const {
    const auto at = totalCreations_.find(key);
    return at != totalCreations_.end() ? at->second : 0;
}

}  // namespace tarvo
