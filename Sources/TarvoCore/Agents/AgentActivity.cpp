#include "Agents/AgentActivity.hpp"

#include <array>
#include <cstddef>

namespace tarvo {
namespace {

constexpr double busyCPUPercent = 6.0;

struct Look {
    AgentActivity activity;
    std::string_view label;
    double baseIntensity;
    bool isActive;
};

constexpr auto looks = std::to_array<Look>({
    {AgentActivity::connecting, "Connecting", 0.4, true},
    {AgentActivity::idle, "Idle", 0.06, false},
    {AgentActivity::executing, "Executing", 0.85, true},
    {AgentActivity::interactive, "Interactive", 0.72, true},
    {AgentActivity::thinking, "Thinking", 0.6, true},
    {AgentActivity::waiting, "Waiting", 0.25, false},
    {AgentActivity::backgroundSync, "Syncing", 0.45, true},
    {AgentActivity::paused, "Paused", 0.12, false},
    {AgentActivity::exited, "Exited", 0.0, false},
    {AgentActivity::error, "Error", 0.7, false},
});

constexpr bool standInOrder() {
    for (std::size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].activity != static_cast<AgentActivity>(i)) return false;
    }
    return true;
}
static_assert(standInOrder());

const Look& look(AgentActivity activity) {
    return looks[static_cast<std::size_t>(activity)];
}

}  // namespace

std::string_view label(AgentActivity activity) {
    return look(activity).label;
}

double baseIntensity(AgentActivity activity) {
    return look(activity).baseIntensity;
}

bool isActive(AgentActivity activity) {
    return look(activity).isActive;
}

AgentActivity derive(SessionStatus status, double cpuPercent, bool isExecuting, bool isInteractive) {
    switch (status) {
        case SessionStatus::connecting:
            return AgentActivity::connecting;
        case SessionStatus::paused:
            return AgentActivity::paused;
        case SessionStatus::exited:
            return AgentActivity::exited;
        case SessionStatus::error:
            return AgentActivity::error;
        case SessionStatus::running:
            break;
    }
    if (isInteractive) return AgentActivity::interactive;
    if (isExecuting || cpuPercent >= busyCPUPercent) return AgentActivity::executing;
    return AgentActivity::idle;
}

}  // namespace tarvo
