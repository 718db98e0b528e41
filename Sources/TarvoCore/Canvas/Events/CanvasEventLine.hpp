#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Canvas/Events/CanvasEvent.hpp"

namespace tarvo {

/// One event as a line of a log, without the newline.
struct CanvasEventLine {
    std::int64_t seq = 0;
    std::string bytes;

    /// The one encoding of a line: compact, keys in the order of their bytes, "/" as "\/". Nothing when the
    /// event holds a number that is not finite.
    [[nodiscard]] static std::optional<CanvasEventLine> encoding(const CanvasEvent& event) {
        auto bytes = tryEncodeJSON(event, JSONStyle{.escapedSlashes = true});
        if (!bytes) return std::nullopt;
        return CanvasEventLine{event.id.seq, *std::move(bytes)};
    }

    bool operator==(const CanvasEventLine&) const = default;
};

}  // namespace tarvo
