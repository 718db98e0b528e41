#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// How a canvas's files are.
enum class CanvasCondition {
    clean,
    /// The log ends within a line; the next start of the host cuts that off.
    tornTail,
    /// The log cannot be read past a damaged place.
    stopped,
    /// No event was ever kept.
    noLog,
    /// Its move to the event log was interrupted.
    moveUnfinished,
    /// There is a log, but the workspace is on the snapshot engine.
    logUnused,
    /// Title, roles or what waits cannot be told; the drawing can.
    sidecarUnreadable,
    /// The log cannot be appended to.
    readOnly,
    /// A restore of the workspace was cut short.
    restoreUnfinished,
    unreadable
};
template <>
inline constexpr auto wire<CanvasCondition> =
    words<CanvasCondition>({{CanvasCondition::clean, "clean"},
                            {CanvasCondition::tornTail, "tornTail"},
                            {CanvasCondition::stopped, "stopped"},
                            {CanvasCondition::noLog, "noLog"},
                            {CanvasCondition::moveUnfinished, "moveUnfinished"},
                            {CanvasCondition::logUnused, "logUnused"},
                            {CanvasCondition::sidecarUnreadable, "sidecarUnreadable"},
                            {CanvasCondition::readOnly, "readOnly"},
                            {CanvasCondition::restoreUnfinished, "restoreUnfinished"},
                            {CanvasCondition::unreadable, "unreadable"}});

}  // namespace tarvo
