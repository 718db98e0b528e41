#include "Agents/Personality.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvo {
namespace {

constexpr std::uint64_t thirtyDaysMillis = 2'592'000'000;

struct Trait {
    double PersonalityVector::*value;
    std::optional<double> PersonalityVectorDelta::*observed;
};

constexpr auto traits = std::to_array<Trait>({
    {&PersonalityVector::threatSensitivity, &PersonalityVectorDelta::threatSensitivity},
    {&PersonalityVector::rewardSensitivity, &PersonalityVectorDelta::rewardSensitivity},
    {&PersonalityVector::impulseControl, &PersonalityVectorDelta::impulseControl},
    {&PersonalityVector::socialTrust, &PersonalityVectorDelta::socialTrust},
    {&PersonalityVector::uncertaintyTolerance, &PersonalityVectorDelta::uncertaintyTolerance},
    {&PersonalityVector::emotionalRegulation, &PersonalityVectorDelta::emotionalRegulation},
    {&PersonalityVector::goalPersistence, &PersonalityVectorDelta::goalPersistence},
});

std::uint64_t since(std::uint64_t earlier, std::uint64_t later) {
    return later > earlier ? later - earlier : 0;
}

}  // namespace

double PersonalityBlender::blendRate(std::uint64_t agentAgeMillis,
                                     std::optional<std::uint64_t> dormantMillis) {
    const double age = static_cast<double>(agentAgeMillis) / static_cast<double>(thirtyDaysMillis);
    double rate = age > 1 ? 0.1 : 0.1 + 0.2 * (1 - age);
    if (dormantMillis && *dormantMillis >= thirtyDaysMillis) rate *= 1.5;
    return std::min(rate, 1.0);
}

PersonalityState PersonalityBlender::apply(const PersonalityState& state,
                                           const PersonalityVectorDelta& observation,
                                           std::uint64_t observedAtMillis, std::uint64_t createdAtMillis) {
    std::optional<std::uint64_t> dormant;
    if (state.lastObservedAtMillis) dormant = since(*state.lastObservedAtMillis, observedAtMillis);
    const double rate = blendRate(since(createdAtMillis, observedAtMillis), dormant);

    PersonalityState next{state.vector, observedAtMillis};
    for (const auto& trait : traits) {
        const auto& observed = observation.*trait.observed;
        // A NaN taken in once would stay for good.
        if (!observed || std::isnan(*observed)) continue;
        double& value = next.vector.*trait.value;
        value += rate * (std::clamp(*observed, 0.0, 1.0) - value);
    }
    return next;
}

}  // namespace tarvo
