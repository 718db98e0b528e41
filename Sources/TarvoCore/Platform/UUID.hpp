#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// A universally unique identifier (RFC 9562): 16 bytes in network order.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    /// A new random (version 4) identifier from the system's secure random source.
    static UUID random();

    /// Reads the 36-character form, digits in either case; anything else yields nothing.
    static std::optional<UUID> parse(std::string_view text);

    /// The canonical form of this system: 36 characters, digits in upper case.
    [[nodiscard]] std::string text() const;
    /// The same with digits in lower case.
    [[nodiscard]] std::string lowerCaseText() const;

    auto operator<=>(const UUID&) const = default;
};

}  // namespace tarvo

template <>
struct std::hash<tarvo::UUID> {
    std::size_t operator()(const tarvo::UUID& id) const noexcept {
        std::size_t mixed = 0;
        for (auto byte : id.bytes) mixed = mixed * 31 + byte;
        return mixed;
    }
};
