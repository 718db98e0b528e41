#include "TarvoHost/BrowserWindows.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

#include "Platform/Files.hpp"

namespace tarvo {
namespace {

using RuntimeState = MCPOpenedBrowserWindow::RuntimeState;

/// How long opening a window waits for its engine; one that takes longer is told as starting.
constexpr std::chrono::milliseconds startTime{8000};
constexpr std::chrono::milliseconds browserEndGrace{1500};

void removeTree(const std::filesystem::path& directory) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

/// A Chromium process with its profile; both end together.
struct BrowserWindows::Engine {
    ChildProcess process;
    ProcessIdentity identity;
    std::filesystem::path profile;

    Engine(ChildProcess started, ProcessIdentity itself, std::filesystem::path directory)
        : process(std::move(started)), identity(std::move(itself)), profile(std::move(directory)) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() {
        endProcesses(
            [&](const ProcessTable& table) {
                const auto browser = table.find(identity);
                return browser ? std::vector{*browser} : std::vector<ProcessEntry>();
            },
            browserEndGrace);
        process.wait();
        removeTree(profile);
    }

    /// Chromium writes this file once it can be driven.
    [[nodiscard]] bool isReady() const { return fileExists(profile / "DevToolsActivePort"); }
    [[nodiscard]] RuntimeState runtime() {
        if (process.waitFor(std::chrono::milliseconds(0))) return RuntimeState::unavailable;
        return isReady() ? RuntimeState::running : RuntimeState::starting;
    }
};

BrowserWindows::BrowserWindows(std::filesystem::path profiles, const AgentDirectory& directory,
                               ProcessLedger& ledger, HostTroubles& troubles)
    : profiles_(std::move(profiles)), directory_(directory), ledger_(ledger), troubles_(troubles) {
    // Windows do not outlive the host, so no profile here has a window any more.
    removeTree(profiles_);
}

std::shared_ptr<BrowserWindows::Engine> BrowserWindows::startEngine(const UUID& id,
                                                                    const std::optional<std::string>& url) {
    constexpr std::array<const char*, 4> names = {"chromium", "chromium-browser", "google-chrome-stable",
                                                  "google-chrome"};
    const auto profile = profiles_ / id.text();
    if (auto made = createDirectories(profile, 0700); !made) {
        troubles_.add("A browser profile could not be made: " + made.error().message());
        return nullptr;
    }
    for (const auto* name : names) {
        std::vector<std::string> arguments = {name,
                                              "--user-data-dir=" + profile.native(),
                                              "--remote-debugging-port=0",
                                              "--headless",
                                              "--no-first-run",
                                              "--no-default-browser-check",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--disable-gpu",
                                              "--disable-dev-shm-usage"};
        // Chromium refuses to run its sandbox for the superuser.
        if (::geteuid() == 0) arguments.emplace_back("--no-sandbox");
        arguments.push_back(url.value_or("about:blank"));
        auto process =
            ChildProcess::start({.arguments = std::move(arguments), .grouping = ChildGrouping::ownSession});
        if (!process) continue;
        auto identity = ProcessIdentity::of(process->pid());
        if (!identity) break;
        auto engine = std::make_shared<Engine>(*std::move(process), *std::move(identity), profile);
        if (auto recorded = ledger_.add({engine->identity, "browser window", id.text()}); !recorded) {
            troubles_.add("A browser could not be recorded: " + recorded.error());
            return nullptr;
        }
        const auto until = std::chrono::steady_clock::now() + startTime;
        while (engine->runtime() == RuntimeState::starting && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return engine;
    }
    removeTree(profile);
    return nullptr;
}

MCPOpenedBrowserWindow BrowserWindows::opened(const UUID& id, const Window& window) {
    MCPOpenedBrowserWindow opened{};
    opened.windowID = id;
    opened.title = window.title;
    opened.workspaceID = window.workspaceID;
    opened.provenance = window.provenance;
    opened.runtime = window.engine ? window.engine->runtime() : RuntimeState::unavailable;
    return opened;
}

std::vector<MCPBrowserWindowCandidate> BrowserWindows::browserWindows(const UUID& workspaceID) {
    const std::lock_guard lock(mutex_);
    std::vector<MCPBrowserWindowCandidate> candidates;
    for (const auto& [id, window] : windows_) {
        if (window.workspaceID == workspaceID) candidates.push_back({id, window.url});
    }
    return candidates;
}

std::optional<MCPOpenedBrowserWindow> BrowserWindows::browserWindow(const UUID& id) {
    const std::lock_guard lock(mutex_);
    const auto window = windows_.find(id);
    return window != windows_.end() ? std::optional(opened(id, window->second)) : std::nullopt;
}

std::optional<MCPOpenedBrowserWindow> BrowserWindows::openBrowserWindow(
    const MCPOpenBrowserWindowRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    const auto id = UUID::random();
    auto engine = startEngine(id, request.url);
    const std::lock_guard lock(mutex_);
    auto title = request.title.value_or("Browser " + std::to_string(++lastNumber_));
    const auto [window, isNew] = windows_.emplace(
        id,
        Window{std::move(title), request.workspaceID, request.provenance, request.url, std::move(engine)});
    return opened(id, window->second);
}

void BrowserWindows::end(std::shared_ptr<Engine> engine) {
    if (!engine) return;
    const auto identity = engine->identity;
    engine.reset();
    ledger_.remove(identity);
}

MCPSurfaceCloseOutcome BrowserWindows::closeBrowserWindow(const UUID& id, const UUID& scope) {
    std::unique_lock lock(mutex_);
    const auto window = windows_.find(id);
    if (window == windows_.end()) return MCPSurfaceCloseOutcome::notFound;
    if (window->second.workspaceID != scope) return MCPSurfaceCloseOutcome::outOfScope;
    auto engine = std::move(window->second.engine);
    windows_.erase(window);
    lock.unlock();
    end(std::move(engine));
    return MCPSurfaceCloseOutcome::closed;
}

std::optional<std::string> BrowserWindows::title(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    const auto window = windows_.find(id);
    return window != windows_.end() ? std::optional(window->second.title) : std::nullopt;
}

std::vector<BrowserWindowListing> BrowserWindows::list() const {
    const std::lock_guard lock(mutex_);
    std::vector<BrowserWindowListing> listings;
    for (const auto& [id, window] : windows_) {
        listings.push_back({id.text(), window.title, window.workspaceID, window.provenance.agentName,
                            std::string(wireWord(opened(id, window).runtime)), window.url.value_or("")});
    }
    return listings;
}

void BrowserWindows::closeAll() {
    std::unique_lock lock(mutex_);
    auto windows = std::exchange(windows_, {});
    lock.unlock();
    std::vector<std::thread> enders;
    for (auto& [id, window] : windows) {
        enders.emplace_back([this, engine = std::move(window.engine)]() mutable { end(std::move(engine)); });
    }
    for (auto& ender : enders) ender.join();
}

}  // namespace tarvo
