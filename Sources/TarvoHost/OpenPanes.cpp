#include "TarvoHost/OpenPanes.hpp"

#include <algorithm>

namespace tarvo {

std::vector<OpenPane> OpenPanes::all() const {
    auto panes = panes_.panes();
    for (const auto& listed : browser_.list()) {
        const auto id = UUID::parse(listed.id);
        const auto window = id ? browser_.browserWindow(*id) : std::nullopt;
        if (!window) continue;
        OpenPane pane;
        pane.id = *id;
        pane.kind = PaneKind::browser;
        pane.title = window->title;
        pane.workspaceID = window->workspaceID;
        if (window->provenance) pane.provenance = *window->provenance;
        pane.agentID = pane.provenance.agentID;
        pane.agentName = pane.provenance.agentName;
        panes.push_back(std::move(pane));
    }
    std::stable_sort(panes.begin(), panes.end(), [](const auto& a, const auto& b) {
        return a.provenance.createdAtMS < b.provenance.createdAtMS;
    });
    return panes;
}

std::vector<OpenPane> OpenPanes::of(const UUID& workspaceID) const {
    auto panes = all();
    std::erase_if(panes, [&](const OpenPane& pane) { return pane.workspaceID != workspaceID; });
    return panes;
}

std::vector<UUID> OpenPanes::idsOf(const UUID& workspaceID) const {
    std::vector<UUID> ids;
    for (const auto& pane : of(workspaceID)) ids.push_back(pane.id);
    return ids;
}

std::optional<OpenPane> OpenPanes::find(const UUID& id) const {
    auto panes = all();
    const auto found =
        std::find_if(panes.begin(), panes.end(), [&](const OpenPane& pane) { return pane.id == id; });
    return found != panes.end() ? std::optional(*std::move(found)) : std::nullopt;
}

}  // namespace tarvo
