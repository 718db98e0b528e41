#pragma once

#include <cstddef>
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
        CanvasEventLine line{event.id.seq, {}};
        line.bytes.reserve(usualByteCount);
        JSONWriter writer(line.bytes, JSONStyle{.escapedSlashes = true});
        writeJSON(writer, event);
        if (!writer.ok()) return std::nullopt;
        return line;
    }

    /// Lines of one element are below this.
    static constexpr std::size_t usualByteCount = 2048;

    bool operator==(const CanvasEventLine&) const = default;
};

}  // namespace tarvo
