#pragma once

#include <cstdint>

#include "Canvas/CanvasElement.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// The rules by which operations change a canvas.
namespace CanvasEngine {

/// The element with the stamp of a change: its version one higher, a nonce that follows from the revision,
/// and the time.
[[nodiscard]] CanvasElement touch(CanvasElement element, std::int64_t revision, Milliseconds timestampMS);

}  // namespace CanvasEngine
}  // namespace tarvo
