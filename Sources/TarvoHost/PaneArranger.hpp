#pragma once

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "TarvoHost/OpenPanes.hpp"
#include "TarvoHost/WindowStore.hpp"

namespace tarvo {

/// Arranges the panes of workspaces, whatever the window shows.
class PaneArranger final : public MCPPaneArranging {
  public:
    /// Both must outlive it.
    PaneArranger(const OpenPanes& panes, WindowStore& window) : panes_(panes), window_(window) {}

    MCPArrangeOutcome arrangePanes(const MCPArrangeRequest& request) override;

    /// The panes of a workspace in the order of its layout; one that was never shown has them oldest first.
    [[nodiscard]] std::vector<OpenPane> inOrder(const UUID& workspaceID) const;

  private:
    [[nodiscard]] std::string description(const PaneLayout& layout, const std::vector<OpenPane>& panes,
                                          const MCPArrangeOperation& operation) const;

    const OpenPanes& panes_;
    WindowStore& window_;
};

}  // namespace tarvo
