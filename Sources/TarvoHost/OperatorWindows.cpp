#include "TarvoHost/OperatorWindows.hpp"

#include <algorithm>

namespace tarvo {
namespace {

Result<OperatorLines, std::string> said(std::string line) {
    return OperatorLines{{std::move(line)}};
}

}  // namespace

Result<WorkspaceRecord, std::string> OperatorWindows::workspace(const std::string& named) const {
    std::vector<WorkspaceRecord> found;
    for (auto& workspace : directory_.workspaces()) {
        if (UUID::parse(named) == workspace.id) return workspace;
        if (workspace.name == named) found.push_back(std::move(workspace));
    }
    if (found.empty()) return failure("No workspace is called " + named + ".");
    if (found.size() > 1) return failure("Several workspaces are called " + named + ". Give its id.");
    return std::move(found.front());
}

WindowListing OperatorWindows::show() const {
    const auto state = window_.state();
    WindowListing listing{.isOpen = state.isOpen, .isKey = state.isKeyWindow()};
    if (!state.isOpen || !state.workspaceID) return listing;
    for (const auto& workspace : directory_.workspaces()) {
        if (workspace.id == *state.workspaceID) listing.workspaceName = workspace.name;
    }
    const auto* kept = state.layout(*state.workspaceID);
    if (listing.workspaceName.empty() || kept == nullptr) return listing;
    listing.workspaceID = state.workspaceID->text();
    const auto panes = panes_.of(*state.workspaceID);
    const auto layout = kept->reconciled(panes_.idsOf(*state.workspaceID));
    listing.columns = layout.columns;
    if (layout.solo) listing.solo = layout.solo->text();
    for (const auto& column : layout.grid()) {
        auto& shown = listing.grid.emplace_back();
        for (const auto& id : column) {
            const auto pane =
                std::find_if(panes.begin(), panes.end(), [&](const OpenPane& open) { return open.id == id; });
            if (pane == panes.end()) continue;
            shown.push_back({id.text(), pane->title, pane->sessionType(), state.selectedPaneID == id});
        }
    }
    return listing;
}

Result<OperatorLines, std::string> OperatorWindows::open(const std::string& named) {
    std::optional<WorkspaceRecord> shown;
    if (!named.empty()) {
        auto found = workspace(named);
        if (!found) return failure(found.error());
        shown = *std::move(found);
    }
    const auto id = shown ? std::optional(shown->id) : std::nullopt;
    window_.change([&](WindowState& state) {
        if (state.workspaceID != id) state.selectedPaneID.reset();
        state.isOpen = state.isKey = true;
        state.workspaceID = id;
        if (id) state.layouts.try_emplace(id->text());
    });
    return said(shown ? "The window shows workspace " + shown->name + " and is in front."
                      : "The window is in front and shows no workspace.");
}

Result<OperatorLines, std::string> OperatorWindows::change(const OperatorRequest& request) {
    const auto& operation = request.operation;
    if (operation == "window.open") return open(request.workspace);
    const bool closes = operation == "window.close";
    const bool raises = operation == "window.key";
    if (!closes && !raises && operation != "window.background")
        return failure("This host does not know the operation " + operation + ".");
    bool wasOpen = false;
    window_.change([&](WindowState& state) {
        wasOpen = state.isOpen;
        if (!wasOpen) return;
        state.isKey = raises;
        if (!closes) return;
        state.isOpen = false;
        state.workspaceID.reset();
        state.selectedPaneID.reset();
    });
    if (!wasOpen)
        return failure(std::string("The window is not open. Open it with tarvo window open WORKSPACE."));
    if (closes) return said("The window is closed. How its workspaces are arranged is kept.");
    return said(raises ? "The window is in front." : "The window is in the background.");
}

}  // namespace tarvo
