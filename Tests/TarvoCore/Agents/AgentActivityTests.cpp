#include "Agents/AgentActivity.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(AgentActivityTests, IsDerivedFromWhatIsSeenOfTheProcess) {
    const struct {
        SessionStatus status;
        double cpuPercent;
        bool isExecuting;
        bool isInteractive;
        AgentActivity activity;
    } cases[] = {
        {SessionStatus::running, 5.99, false, false, AgentActivity::idle},
        {SessionStatus::running, 6.0, false, false, AgentActivity::executing},
        {SessionStatus::running, 0, true, false, AgentActivity::executing},
        {SessionStatus::running, 100, true, true, AgentActivity::interactive},
        {SessionStatus::paused, 100, true, true, AgentActivity::paused},
        {SessionStatus::exited, 100, true, true, AgentActivity::exited},
        {SessionStatus::error, 100, true, true, AgentActivity::error},
        {SessionStatus::connecting, 100, true, true, AgentActivity::connecting},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(derive(each.status, each.cpuPercent, each.isExecuting, each.isInteractive), each.activity);
    }
}

TEST(AgentActivityTests, EveryActivityHasItsLook) {
    std::string looks;
    for (const auto& entry : wire<AgentActivity>.table) {
        looks += std::string(label(entry.value)) + (isActive(entry.value) ? "+ " : " ");
    }
    EXPECT_EQ(looks,
              "Connecting+ Idle Executing+ Interactive+ Thinking+ Waiting Syncing+ Paused Exited Error ");
    EXPECT_EQ(baseIntensity(AgentActivity::error), 0.7);
    EXPECT_FALSE(isLive(AgentActivity::exited));
}

}  // namespace
}  // namespace tarvo
