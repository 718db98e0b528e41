#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What the user is shown of an agent at a glance.
enum class AgentSignal { idle, running, awaitingApproval, blocked };

template <>
inline constexpr auto wire<AgentSignal> = words<AgentSignal>({{AgentSignal::idle, "idle"},
                                                              {AgentSignal::running, "running"},
                                                              {AgentSignal::awaitingApproval,
                                                               "awaiting_approval"},
                                                              {AgentSignal::blocked, "blocked"}});

constexpr std::string_view label(AgentSignal signal) {
    constexpr auto labels = words<AgentSignal>({{AgentSignal::idle, "Idle"},
                                                {AgentSignal::running, "Running"},
                                                {AgentSignal::awaitingApproval, "Awaiting approval"},
                                                {AgentSignal::blocked, "Blocked"}});
    return labels.word(signal);
}

constexpr bool needsAttention(AgentSignal signal) {
    return signal == AgentSignal::awaitingApproval || signal == AgentSignal::blocked;
}

enum class SessionStatus { connecting, running, paused, exited, error };

template <>
inline constexpr auto wire<SessionStatus> = words<SessionStatus>({{SessionStatus::connecting, "connecting"},
                                                                  {SessionStatus::running, "running"},
                                                                  {SessionStatus::paused, "paused"},
                                                                  {SessionStatus::exited, "exited"},
                                                                  {SessionStatus::error, "error"}});

enum class WindowMode { terminal, agentSkills };

template <>
inline constexpr auto wire<WindowMode> = words<WindowMode>({{WindowMode::terminal, "terminal"},
                                                            {WindowMode::agentSkills, "agentSkills"}});

constexpr std::string_view label(WindowMode mode) {
    constexpr auto labels =
        words<WindowMode>({{WindowMode::terminal, "Terminal"}, {WindowMode::agentSkills, "Agent & Skills"}});
    return labels.word(mode);
}

/// What a session is doing.
enum class AgentActivity {
    connecting,
    idle,
    executing,
    interactive,
    thinking,
    waiting,
    backgroundSync,
    paused,
    exited,
    error,
};

template <>
inline constexpr auto wire<AgentActivity> = words<AgentActivity>({{AgentActivity::connecting, "connecting"},
                                                                  {AgentActivity::idle, "idle"},
                                                                  {AgentActivity::executing, "executing"},
                                                                  {AgentActivity::interactive, "interactive"},
                                                                  {AgentActivity::thinking, "thinking"},
                                                                  {AgentActivity::waiting, "waiting"},
                                                                  {AgentActivity::backgroundSync,
                                                                   "backgroundSync"},
                                                                  {AgentActivity::paused, "paused"},
                                                                  {AgentActivity::exited, "exited"},
                                                                  {AgentActivity::error, "error"}});

std::string_view label(AgentActivity activity);
/// How lively the activity is shown, from 0 to 1.
double baseIntensity(AgentActivity activity);
bool isActive(AgentActivity activity);
constexpr bool isError(AgentActivity activity) {
    return activity == AgentActivity::error;
}
constexpr bool isLive(AgentActivity activity) {
    return activity != AgentActivity::exited;
}

/// The activity of a session by what is seen of its process. `thinking`, `waiting` and `backgroundSync` come
/// from other signals and never from here.
AgentActivity derive(SessionStatus status, double cpuPercent, bool isExecuting, bool isInteractive);

}  // namespace tarvo
