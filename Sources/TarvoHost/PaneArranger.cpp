#include "TarvoHost/PaneArranger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace tarvo {
namespace {

using ArrangeOutcome = MCPArrangeOutcome;

std::vector<UUID> idsOf(const std::vector<OpenPane>& panes) {
    std::vector<UUID> ids;
    for (const auto& pane : panes) ids.push_back(pane.id);
    return ids;
}

std::vector<UUID> named(const MCPArrangeOperation& asked) {
    using Operation = MCPArrangeOperation;
    return std::visit(overloaded{[](const Operation::Swap& swap) {
                                     return std::vector{swap.sessionID, swap.withSessionID};
                                 },
                                 [](const Operation::Solo& solo) { return std::vector{solo.sessionID}; },
                                 [](const Operation::Grid&) { return std::vector<UUID>(); },
                                 [](const Operation::Restore&) { return std::vector<UUID>(); }},
                      asked.operation);
}

std::optional<PaneLayout> changed(const PaneLayout& layout, const MCPArrangeOperation& asked) {
    using Operation = MCPArrangeOperation;
    return std::visit(
        overloaded{
            [&](const Operation::Swap& swap) { return layout.swapping(swap.sessionID, swap.withSessionID); },
            [&](const Operation::Solo& solo) { return layout.showingAlone(solo.sessionID); },
            [&](const Operation::Grid& grid) { return layout.inColumns(grid.columns); },
            [&](const Operation::Restore&) { return std::optional(layout.restored()); }},
        asked.operation);
}

}  // namespace

MCPArrangeOutcome PaneArranger::arrangePanes(const MCPArrangeRequest& request) {
    const auto panes = panes_.of(request.workspaceID);
    if (panes.empty()) return {ArrangeOutcome::Empty{}};
    const auto ids = idsOf(panes);
    for (const auto& id : named(request.operation)) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        const auto elsewhere = panes_.find(id);
        if (elsewhere && elsewhere->workspaceID != request.workspaceID)
            return {ArrangeOutcome::OutOfScope{id}};
        return {ArrangeOutcome::PaneNotFound{id}};
    }
    std::optional<PaneLayout> arranged;
    window_.change([&](WindowState& state) {
        const auto found = state.layouts.find(request.workspaceID.text());
        if (found == state.layouts.end()) return;
        arranged = changed(found->second.reconciled(ids), request.operation);
        if (arranged) found->second = *arranged;
    });
    // What else may be missing, the columns and the panes, was looked at before.
    if (!arranged) return {ArrangeOutcome::NotMeasured{}};
    return {ArrangeOutcome::Arranged{description(*arranged, panes, request.operation)}};
}

std::string PaneArranger::description(const PaneLayout& layout, const std::vector<OpenPane>& panes,
                                      const MCPArrangeOperation& operation) const {
    const auto title = [&](const UUID& id) {
        const auto found =
            std::find_if(panes.begin(), panes.end(), [&](const OpenPane& pane) { return pane.id == id; });
        return found != panes.end() ? "\"" + found->title + "\"" : id.text();
    };
    std::string text;
    if (const auto* swap = std::get_if<MCPArrangeOperation::Swap>(&operation.operation))
        text = fmt::format("{} and {} have changed places. ", title(swap->sessionID),
                           title(swap->withSessionID));
    const auto width = layout.grid().size();
    const auto grid = fmt::format("{} pane{} in {} column{}", panes.size(), panes.size() == 1 ? "" : "s",
                                  width, width == 1 ? "" : "s");
    if (layout.solo)
        return fmt::format("{}{} is shown full-bleed; behind it the grid has {}.", text, title(*layout.solo),
                           grid);
    return fmt::format("{}The workspace shows {}.", text, grid);
}

std::vector<OpenPane> PaneArranger::inOrder(const UUID& workspaceID) const {
    auto panes = panes_.of(workspaceID);
    const auto state = window_.state();
    const auto* layout = state.layout(workspaceID);
    if (layout == nullptr) return panes;
    std::map<UUID, std::size_t> places;
    for (const auto& id : layout->reconciled(idsOf(panes)).order) places.emplace(id, places.size());
    std::sort(panes.begin(), panes.end(),
              [&](const auto& a, const auto& b) { return places.at(a.id) < places.at(b.id); });
    return panes;
}

}  // namespace tarvo
