#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// How the panes of one workspace stand: row by row in a grid of columns, or one of them alone.
///
/// A value; every change gives another.
struct PaneLayout {
    static constexpr std::int64_t maxColumns = 4;

    /// Reading order. It may name panes that are gone and lack newer ones until it is reconciled.
    std::vector<UUID> order;
    /// From 1 to `maxColumns`.
    std::int64_t columns = 2;
    /// The pane that is shown full-bleed, the grid behind it being as it was.
    std::optional<UUID> solo;

    bool operator==(const PaneLayout&) const = default;

    /// The same for the panes that are open now: the gone leave, and newer ones come last, in their order.
    [[nodiscard]] PaneLayout reconciled(const std::vector<UUID>& open) const;
    /// The grid in so many columns, out of solo. Nothing when there can be no such grid.
    [[nodiscard]] std::optional<PaneLayout> inColumns(std::int64_t count) const;
    /// Nothing unless both are there. A swap of a pane with itself changes nothing.
    [[nodiscard]] std::optional<PaneLayout> swapping(const UUID& one, const UUID& other) const;
    /// Nothing unless it is there.
    [[nodiscard]] std::optional<PaneLayout> showingAlone(const UUID& pane) const;
    /// The grid again.
    [[nodiscard]] PaneLayout restored() const;

    /// The grid: columns that differ by one pane at most, as many as are asked for and can be filled.
    [[nodiscard]] std::vector<std::vector<UUID>> grid() const;
};

template <>
inline constexpr auto wire<PaneLayout> = record(defaulted("order", &PaneLayout::order),
                                                defaulted("columns", &PaneLayout::columns),
                                                absentWhenEmpty("solo", &PaneLayout::solo));

}  // namespace tarvo
