#pragma once

#include <optional>
#include <vector>

#include "TarvoHost/BrowserWindows.hpp"
#include "TarvoHost/SessionPanes.hpp"

namespace tarvo {

/// All that is open in the workspaces, browser windows among it, seen as one list.
class OpenPanes {
  public:
    /// Both must outlive it.
    OpenPanes(const SessionPanes& panes, BrowserWindows& browser) : panes_(panes), browser_(browser) {}

    /// Oldest first.
    [[nodiscard]] std::vector<OpenPane> of(const UUID& workspaceID) const;
    [[nodiscard]] std::vector<UUID> idsOf(const UUID& workspaceID) const;
    /// Of any workspace.
    [[nodiscard]] std::optional<OpenPane> find(const UUID& id) const;

  private:
    [[nodiscard]] std::vector<OpenPane> all() const;

    const SessionPanes& panes_;
    BrowserWindows& browser_;
};

}  // namespace tarvo
