#include "TarvoHost/KeyWindow.hpp"

namespace tarvo {
namespace {

using FocusOutcome = MCPFocusOutcome;

}  // namespace

MCPFocusOutcome KeyWindow::focusPane(const MCPFocusRequest& request) {
    return focus(request, false);
}

MCPFocusOutcome KeyWindow::focusBrowserWindow(const MCPFocusRequest& request) {
    return focus(request, true);
}

MCPFocusOutcome KeyWindow::focus(const MCPFocusRequest& request, bool onlyBrowser) {
    const auto pane = panes_.find(request.targetID);
    if (!pane) return {FocusOutcome::NotFound{}};
    if (pane->workspaceID != request.workspaceID) return {FocusOutcome::OutOfScope{}};
    if (onlyBrowser && pane->kind != PaneKind::browser) return {FocusOutcome::NotABrowserWindow{}};
    FocusOutcome outcome{FocusOutcome::NoKeyWindow{}};
    // The person may turn to another workspace at any moment, so it is looked at and changed in one step.
    window_.change([&](WindowState& state) {
        if (!state.isKeyWindow()) return;
        const auto shown = state.workspaceID && directory_.hasWorkspace(*state.workspaceID)
                               ? state.workspaceID
                               : std::nullopt;
        if (shown != request.workspaceID) {
            outcome.outcome = FocusOutcome::KeyWindowShowsAnotherWorkspace{shown};
            return;
        }
        state.selectedPaneID = pane->id;
        // Selected behind one that is shown alone, it would be out of sight.
        auto& layout = state.layouts[request.workspaceID.text()];
        if (layout.solo) layout.solo = pane->id;
        outcome.outcome = FocusOutcome::Focused{pane->title};
    });
    return outcome;
}

}  // namespace tarvo
