#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONCodec.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// An instant as the mesh writes it: an internet date-time (RFC 3339) in UTC with three digits of fraction,
/// "2026-11-15T09:14:38.123Z". It is read with or without a fraction of any length, and with an offset.
struct MeshInstant {
    Milliseconds value;

    [[nodiscard]] std::string text() const { return iso8601Millis(value); }
    [[nodiscard]] static std::optional<MeshInstant> parse(std::string_view text) {
        const auto date = parseISO8601(text);
        return date ? std::optional(MeshInstant{date->milliseconds()}) : std::nullopt;
    }

    auto operator<=>(const MeshInstant&) const = default;
};

template <>
inline constexpr auto wire<MeshInstant> = textForm<MeshInstant>("an RFC 3339 date-time", &MeshInstant::parse,
                                                                [](const MeshInstant& instant) {
                                                                    return instant.text();
                                                                });

}  // namespace tarvo
