#pragma once

#include <string_view>

namespace tarvo {

/// What an event log's files are called.
namespace CanvasEventLog {

/// Behind the canvas token: the current log.
inline constexpr std::string_view fileSuffix = ".events.jsonl";
/// Behind the canvas token, before "-<n>.jsonl": a tail that was cut off because it could not be read.
inline constexpr std::string_view quarantineSuffix = ".events.quarantine";

}  // namespace CanvasEventLog
}  // namespace tarvo
