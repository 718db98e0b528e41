#pragma once

#include <cstdint>
#include <optional>

namespace tarvo {

/// Seven traits, each from 0 to 1.
struct PersonalityVector {
    double threatSensitivity = 0;
    double rewardSensitivity = 0;
    double impulseControl = 0;
    double socialTrust = 0;
    double uncertaintyTolerance = 0;
    double emotionalRegulation = 0;
    double goalPersistence = 0;

    static const PersonalityVector zero;
    bool operator==(const PersonalityVector&) const = default;
};

inline constexpr PersonalityVector PersonalityVector::zero{};

/// What was observed of the traits; an absent one was not observed.
struct PersonalityVectorDelta {
    std::optional<double> threatSensitivity;
    std::optional<double> rewardSensitivity;
    std::optional<double> impulseControl;
    std::optional<double> socialTrust;
    std::optional<double> uncertaintyTolerance;
    std::optional<double> emotionalRegulation;
    std::optional<double> goalPersistence;

    bool operator==(const PersonalityVectorDelta&) const = default;
};

struct PersonalityState {
    PersonalityVector vector;
    /// Milliseconds since 1970.
    std::optional<std::uint64_t> lastObservedAtMillis;

    bool operator==(const PersonalityState&) const = default;
};

/// Moves a personality towards what is observed. A young agent adapts fast, an old one slowly, and a long
/// silence loosens it again.
namespace PersonalityBlender {

/// The share of the way from the old value to the observed one, at most 1.
double blendRate(std::uint64_t agentAgeMillis, std::optional<std::uint64_t> dormantMillis);

PersonalityState apply(const PersonalityState& state, const PersonalityVectorDelta& observation,
                       std::uint64_t observedAtMillis, std::uint64_t createdAtMillis);

}  // namespace PersonalityBlender

}  // namespace tarvo
