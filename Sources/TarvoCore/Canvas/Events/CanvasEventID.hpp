#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// Names an event by when it was made and by its place in the canvas's one sequence.
struct CanvasEventID {
    Milliseconds millis;
    std::int64_t seq = 0;

    /// A canvas's revision is the sequence number of its last event.
    [[nodiscard]] std::int64_t revision() const { return seq; }
    /// Both numbers as sixteen lower-case hexadecimal digits, "-" between them.
    [[nodiscard]] std::string text() const;

    /// The number that follows. A file may claim the highest there is; they then start over.
    [[nodiscard]] static constexpr std::int64_t seqAfter(std::int64_t seq) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(seq) + 1);
    }

    /// The sequence number decides; the time only between equal ones.
    std::strong_ordering operator<=>(const CanvasEventID& other) const;
    bool operator==(const CanvasEventID&) const = default;
};

template <>
inline constexpr auto wire<CanvasEventID> = record(required("millis", &CanvasEventID::millis),
                                                   required("seq", &CanvasEventID::seq));

}  // namespace tarvo
