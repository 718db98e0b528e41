#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "TarvoHost/OperatorMessages.hpp"
#include "TarvoHost/PaneArranger.hpp"
#include "TarvoHost/WindowStore.hpp"

namespace tarvo {

struct WindowPaneListing {
    std::string id;
    std::string title;
    /// As sessions are listed: "terminal", "bit", "canvasPreview" or "browser".
    std::string type;
    bool isSelected = false;
};

template <>
inline constexpr auto wire<WindowPaneListing> = record(
    required("id", &WindowPaneListing::id), required("title", &WindowPaneListing::title),
    required("type", &WindowPaneListing::type), defaulted("isSelected", &WindowPaneListing::isSelected));

/// The window with what it shows.
struct WindowListing {
    bool isOpen = false;
    bool isKey = false;
    /// Empty while it shows no workspace, as are the rest then.
    std::string workspaceID{};
    std::string workspaceName{};
    /// How many columns the grid has room for.
    std::int64_t columns = 0;
    /// The id of the pane that is shown alone.
    std::string solo{};
    /// The columns from left to right.
    std::vector<std::vector<WindowPaneListing>> grid{};
};

template <>
inline constexpr auto wire<WindowListing> =
    record(required("isOpen", &WindowListing::isOpen), required("isKey", &WindowListing::isKey),
           absentWhenEmpty("workspaceID", &WindowListing::workspaceID),
           absentWhenEmpty("workspaceName", &WindowListing::workspaceName),
           defaulted("columns", &WindowListing::columns), absentWhenEmpty("solo", &WindowListing::solo),
           defaulted("grid", &WindowListing::grid));

/// The person's window: what it shows, and whether they look at it. Refusals are words for them.
class OperatorWindows {
  public:
    /// All must outlive it.
    OperatorWindows(WindowStore& window, const OpenPanes& panes, const AgentDirectory& directory)
        : window_(window), panes_(panes), directory_(directory) {}

    [[nodiscard]] WindowListing show() const;
    /// "window.open" with a workspace by name or id, or with none, "window.close", "window.key" or
    /// "window.background".
    Result<OperatorLines, std::string> change(const OperatorRequest& request);

  private:
    Result<OperatorLines, std::string> open(const std::string& named);
    [[nodiscard]] Result<WorkspaceRecord, std::string> workspace(const std::string& named) const;

    WindowStore& window_;
    const OpenPanes& panes_;
    const AgentDirectory& directory_;
};

}  // namespace tarvo
