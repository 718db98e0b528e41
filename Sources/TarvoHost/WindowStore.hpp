#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/PaneLayout.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// The person's window, and how the workspaces look that it has shown.
struct WindowState {
    bool isOpen = false;
    /// Whether it is in front, so that the person looks at it.
    bool isKey = false;
    /// Absent while it shows none.
    std::optional<UUID> workspaceID;
    std::optional<UUID> selectedPaneID;
    /// By the id of each workspace that was ever shown.
    std::map<std::string, PaneLayout> layouts;

    bool operator==(const WindowState&) const = default;

    /// Nothing while the workspace was never shown.
    [[nodiscard]] const PaneLayout* layout(const UUID& workspace) const;
    [[nodiscard]] bool isKeyWindow() const { return isOpen && isKey; }
};

template <>
inline constexpr auto wire<WindowState> = record(defaulted("isOpen", &WindowState::isOpen),
                                                 defaulted("isKey", &WindowState::isKey),
                                                 absentWhenEmpty("workspaceID", &WindowState::workspaceID),
                                                 absentWhenEmpty("selectedPaneID",
                                                                 &WindowState::selectedPaneID),
                                                 defaulted("layouts", &WindowState::layouts));

/// Keeps the window's state across restarts. Any thread may call.
class WindowStore {
  public:
    static Result<std::unique_ptr<WindowStore>, std::string> open(const HostPaths& paths, const Clock& clock,
                                                                  HostTroubles& troubles,
                                                                  HostNotices& notices);

    [[nodiscard]] WindowState state() const;
    /// Changes it, one at a time. A change that could not be kept on disk holds for this run, and the person
    /// is told.
    void change(const std::function<void(WindowState&)>& edit);

  private:
    WindowStore(std::filesystem::path file, HostTroubles& troubles)
        : file_(std::move(file)), troubles_(troubles) {}

    const std::filesystem::path file_;
    HostTroubles& troubles_;
    mutable std::mutex mutex_;
    WindowState state_;
};

}  // namespace tarvo
