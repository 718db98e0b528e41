#include "TarvoHost/PaneLayout.hpp"

#include <algorithm>
#include <set>

namespace tarvo {

PaneLayout PaneLayout::reconciled(const std::vector<UUID>& open) const {
    const std::set<UUID> there(open.begin(), open.end());
    PaneLayout layout{{}, std::clamp<std::int64_t>(columns, 1, maxColumns), solo};
    std::set<UUID> placed;
    for (const auto& ids : {order, open}) {
        for (const auto& id : ids) {
            if (there.contains(id) && placed.insert(id).second) layout.order.push_back(id);
        }
    }
    if (solo && !there.contains(*solo)) layout.solo.reset();
    return layout;
}

std::optional<PaneLayout> PaneLayout::inColumns(std::int64_t count) const {
    if (count < 1 || count > maxColumns) return std::nullopt;
    return PaneLayout{order, count, std::nullopt};
}

std::optional<PaneLayout> PaneLayout::swapping(const UUID& one, const UUID& other) const {
    auto swapped = *this;
    const auto first = std::find(swapped.order.begin(), swapped.order.end(), one);
    const auto second = std::find(swapped.order.begin(), swapped.order.end(), other);
    if (first == swapped.order.end() || second == swapped.order.end()) return std::nullopt;
    std::iter_swap(first, second);
    return swapped;
}

std::optional<PaneLayout> PaneLayout::showingAlone(const UUID& pane) const {
    if (std::find(order.begin(), order.end(), pane) == order.end()) return std::nullopt;
    auto alone = *this;
    alone.solo = pane;
    return alone;
}

PaneLayout PaneLayout::restored() const {
    return {order, columns, std::nullopt};
}

std::vector<std::vector<UUID>> PaneLayout::grid() const {
    const auto width = std::min(static_cast<std::size_t>(columns), order.size());
    std::vector<std::vector<UUID>> grid(width);
    for (std::size_t i = 0; i < order.size(); ++i) grid[i % width].push_back(order[i]);
    return grid;
}

}  // namespace tarvo
