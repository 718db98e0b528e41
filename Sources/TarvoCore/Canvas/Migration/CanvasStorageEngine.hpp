#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// How the canvases of a workspace are kept.
enum class CanvasStorageEngine {
    /// Scene and sidecar are the canvas.
    snapshot,
    /// A log of events is the canvas; the scene is derived from it.
    eventLog
};

template <>
inline constexpr auto wire<CanvasStorageEngine> = words<CanvasStorageEngine>(
    {{CanvasStorageEngine::snapshot, "snapshot"}, {CanvasStorageEngine::eventLog, "eventLog"}});

/// The engine in a person's words.
[[nodiscard]] constexpr std::string_view description(CanvasStorageEngine engine) {
    return engine == CanvasStorageEngine::snapshot ? "snapshot store (<id>.excalidraw + <id>.tarvo.json)"
                                                   : "event log (<id>.events.jsonl, scene derived)";
}

}  // namespace tarvo
