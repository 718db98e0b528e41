#pragma once

#include <array>
#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// A moment of an agent's work that a provider may tell us of.
enum class FennimarkHookPoint { preExec, postExec, onError, onAgentAttach };

inline constexpr std::array allFennimarkHookPoints{FennimarkHookPoint::preExec, FennimarkHookPoint::postExec,
                                                   FennimarkHookPoint::onError,
                                                   FennimarkHookPoint::onAgentAttach};

template <>
inline constexpr auto wire<FennimarkHookPoint> =
    words<FennimarkHookPoint>({{FennimarkHookPoint::preExec, "pre-exec"},
                               {FennimarkHookPoint::postExec, "post-exec"},
                               {FennimarkHookPoint::onError, "on-error"},
                               {FennimarkHookPoint::onAgentAttach, "on-agent-attach"}});

constexpr std::string_view summary(FennimarkHookPoint point) {
    constexpr auto summaries = words<FennimarkHookPoint>(
        {{FennimarkHookPoint::preExec, "Before a tool/command executes (may gate it)."},
         {FennimarkHookPoint::postExec, "After a tool/command completes successfully."},
         {FennimarkHookPoint::onError, "After a tool/command fails."},
         {FennimarkHookPoint::onAgentAttach, "When a Fennimark-authored agent/subagent is attached."}});
    return summaries.word(point);
}

/// The key under which Claude Code's settings register for it.
constexpr std::string_view claudeEvent(FennimarkHookPoint point) {
    constexpr auto events = words<FennimarkHookPoint>({{FennimarkHookPoint::preExec, "PreToolUse"},
                                                       {FennimarkHookPoint::postExec, "PostToolUse"},
                                                       {FennimarkHookPoint::onError, "PostToolUseFailure"},
                                                       {FennimarkHookPoint::onAgentAttach, "SubagentStart"}});
    return events.word(point);
}

}  // namespace tarvo
