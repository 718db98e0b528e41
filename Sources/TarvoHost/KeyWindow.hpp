#pragma once

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/OpenPanes.hpp"
#include "TarvoHost/WindowStore.hpp"

namespace tarvo {

/// The window that the person looks at, while they do. Agents select in it, and only what belongs to the
/// workspace that it shows.
class KeyWindow final : public MCPSurfaceFocusing {
  public:
    /// All must outlive it.
    KeyWindow(const OpenPanes& panes, WindowStore& window, const AgentDirectory& directory)
        : panes_(panes), window_(window), directory_(directory) {}

    MCPFocusOutcome focusPane(const MCPFocusRequest& request) override;
    MCPFocusOutcome focusBrowserWindow(const MCPFocusRequest& request) override;

  private:
    MCPFocusOutcome focus(const MCPFocusRequest& request, bool onlyBrowser);

    const OpenPanes& panes_;
    WindowStore& window_;
    const AgentDirectory& directory_;
};

}  // namespace tarvo
