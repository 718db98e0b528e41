#include "Agents/Personality.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

constexpr std::uint64_t day = 86'400'000;

TEST(PersonalityTests, TheRateFallsWithAgeAndRisesAfterSilence) {
    using PersonalityBlender::blendRate;
    EXPECT_DOUBLE_EQ(blendRate(0, std::nullopt), 0.3);
    EXPECT_DOUBLE_EQ(blendRate(15 * day, 29 * day), 0.2);
    EXPECT_DOUBLE_EQ(blendRate(30 * day, std::nullopt), 0.1);
    EXPECT_DOUBLE_EQ(blendRate(60 * day, 31 * day), 0.15);
    EXPECT_DOUBLE_EQ(blendRate(60 * day, 30 * day), 0.15);
    EXPECT_DOUBLE_EQ(blendRate(UINT64_MAX, 30 * day - 1), 0.1);
}

TEST(PersonalityTests, ObservedTraitsMoveAndTheOthersStay) {
    const PersonalityState fresh{.vector = {.socialTrust = 0.5, .goalPersistence = 2},
                                 .lastObservedAtMillis = {}};
    PersonalityVectorDelta seen;
    seen.socialTrust = 1.7;
    seen.goalPersistence = -3;
    seen.impulseControl = std::nan("");
    const auto next = PersonalityBlender::apply(fresh, seen, 100, 200);
    EXPECT_DOUBLE_EQ(next.vector.socialTrust, 0.65);
    EXPECT_DOUBLE_EQ(next.vector.goalPersistence, 1.4);  // stored values are not clamped
    EXPECT_EQ(next.vector.impulseControl, 0);
    EXPECT_EQ(next.lastObservedAtMillis, 100U);
}

TEST(PersonalityTests, DormancyCountsFromTheLastObservationOnly) {
    const PersonalityState old{.vector = PersonalityVector::zero, .lastObservedAtMillis = 40 * day};
    const PersonalityVectorDelta all{1, 1, 1, 1, 1, 1, 1};
    const auto awakened = PersonalityBlender::apply(old, all, 70 * day, 0).vector;
    EXPECT_DOUBLE_EQ(awakened.threatSensitivity, 0.15);
    EXPECT_DOUBLE_EQ(awakened.goalPersistence, 0.15);
    // Older than the last one: no dormancy, however far apart.
    EXPECT_DOUBLE_EQ(PersonalityBlender::apply(old, all, 31 * day, 0).vector.socialTrust, 0.1);
    EXPECT_EQ(PersonalityBlender::apply(old, {}, 41 * day, 0),
              (PersonalityState{PersonalityVector::zero, 41 * day}));
}

}  // namespace
}  // namespace tarvo
