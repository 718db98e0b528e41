#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "Platform/ChildProcess.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/ProcessLedger.hpp"

namespace tarvo {

struct BrowserWindowListing {
    std::string id;
    std::string title;
    UUID workspaceID;
    std::string createdBy;
    std::string runtime;
    std::string url;
};

template <>
inline constexpr auto wire<BrowserWindowListing> = record(
    required("id", &BrowserWindowListing::id), required("title", &BrowserWindowListing::title),
    required("workspaceID", &BrowserWindowListing::workspaceID),
    required("createdBy", &BrowserWindowListing::createdBy),
    required("runtime", &BrowserWindowListing::runtime), absentWhenEmpty("url", &BrowserWindowListing::url));

/// Browser windows, each a Chromium process of its own with a profile that goes with it. Where no Chromium is
/// installed a window exists all the same and says that it has no engine.
class BrowserWindows final : public MCPBrowserWindowCreating {
  public:
    BrowserWindows(std::filesystem::path profiles, const AgentDirectory& directory, ProcessLedger& ledger,
                   HostTroubles& troubles);
    ~BrowserWindows() override { closeAll(); }

    std::vector<MCPBrowserWindowCandidate> browserWindows(const UUID& workspaceID) override;
    std::optional<MCPOpenedBrowserWindow> browserWindow(const UUID& id) override;
    std::optional<MCPOpenedBrowserWindow> openBrowserWindow(
        const MCPOpenBrowserWindowRequest& request) override;
    MCPSurfaceCloseOutcome closeBrowserWindow(const UUID& id, const UUID& scope) override;

    [[nodiscard]] std::optional<std::string> title(const UUID& id) const;
    [[nodiscard]] std::vector<BrowserWindowListing> list() const;
    void closeAll();

  private:
    struct Engine;
    struct Window {
        std::string title;
        UUID workspaceID;
        AgentSurfaceProvenance provenance;
        std::optional<std::string> url;
        std::shared_ptr<Engine> engine;
    };

    std::shared_ptr<Engine> startEngine(const UUID& id, const std::optional<std::string>& url);
    void end(std::shared_ptr<Engine> engine);
    static MCPOpenedBrowserWindow opened(const UUID& id, const Window& window);

    const std::filesystem::path profiles_;
    const AgentDirectory& directory_;
    ProcessLedger& ledger_;
    HostTroubles& troubles_;
    mutable std::mutex mutex_;
    std::map<UUID, Window> windows_;
    int lastNumber_ = 0;
};

}  // namespace tarvo
