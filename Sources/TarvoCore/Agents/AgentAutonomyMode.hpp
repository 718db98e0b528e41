#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// How freely an agent acts.
enum class AgentAutonomyMode { auto_, approval, plan, planCollect };

template <>
inline constexpr auto wire<AgentAutonomyMode> =
    words<AgentAutonomyMode>({{AgentAutonomyMode::auto_, "auto"},
                              {AgentAutonomyMode::approval, "approval"},
                              {AgentAutonomyMode::plan, "plan"},
                              {AgentAutonomyMode::planCollect, "plan_collect"}});

constexpr std::string_view label(AgentAutonomyMode mode) {
    constexpr auto labels = words<AgentAutonomyMode>({{AgentAutonomyMode::auto_, "Auto"},
                                                      {AgentAutonomyMode::approval, "Approval"},
                                                      {AgentAutonomyMode::plan, "Plan"},
                                                      {AgentAutonomyMode::planCollect, "Plan (collect)"}});
    return labels.word(mode);
}

}  // namespace tarvo
