#include "TarvoHost/SessionPanes.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "Platform/Environment.hpp"
#include "Platform/Files.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

std::filesystem::path loginShell() {
    if (auto shell = environmentValue("SHELL");
        shell && shell->starts_with('/') && ::access(shell->c_str(), X_OK) == 0) {
        return *shell;
    }
    return ::access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
}

std::string markerOf(const UUID& id) {
    return "TARVO_SESSION_ID=" + id.text();
}

}  // namespace

/// Where the shell starts: the directory asked for when it can be entered, else the user's home.
std::filesystem::path SessionPanes::startDirectory(const std::optional<std::string>& wanted) const {
    if (!wanted) return paths_.home;
    std::filesystem::path directory = *wanted;
    if (wanted->starts_with('~'))
        directory = paths_.home / wanted->substr(std::min<std::size_t>(2, wanted->size()));
    return directoryExists(directory) && ::access(directory.c_str(), X_OK) == 0 ? directory : paths_.home;
}

/// The host's own environment, but for what tells a bridge in this session who it works for.
std::vector<std::string> SessionPanes::environment(const UUID& id, const UUID& agentID) const {
    constexpr std::array<std::string_view, 5> replaced = {
        "TARVO_AGENT_HOME=", "TARVO_SESSION_ID=", "TARVO_SESSION_PROOF=", "TERM=", "HOME="};
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto isReplaced = [&](std::string_view name) { return text.starts_with(name); };
        if (std::none_of(replaced.begin(), replaced.end(), isReplaced)) entries.emplace_back(text);
    }
    entries.push_back("HOME=" + paths_.home.native());
    entries.emplace_back("TERM=xterm-256color");
    entries.push_back(markerOf(id));
    entries.push_back("TARVO_SESSION_PROOF=" + proofs_.proof(id.text()));
    const auto agent = directory_.agent(agentID);
    const auto home = agent ? directory_.home(*agent) : std::nullopt;
    if (home) entries.push_back("TARVO_AGENT_HOME=" + home->native());
    return entries;
}

std::optional<MCPCreatedSurface> SessionPanes::createSession(const MCPCreateSessionRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    const auto id = UUID::random();
    const auto workingDirectory = startDirectory(request.workingDirectory);
    auto terminal = TerminalSession::start({.shell = loginShell(),
                                            .workingDirectory = workingDirectory,
                                            .environment = environment(id, request.provenance.agentID),
                                            .marker = markerOf(id)});
    if (!terminal) {
        troubles_.add("A terminal session could not be started: " + terminal.error());
        return std::nullopt;
    }
    // What is not on record could outlive a host that dies, so it is not kept.
    if (auto recorded = ledger_.add({(*terminal)->identity(), "terminal session", id.text()}); !recorded) {
        troubles_.add("A terminal session could not be recorded: " + recorded.error());
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    auto title = request.title.value_or("Terminal " + std::to_string(++lastNumber_));
    panes_.emplace(
        id, Pane{title, request.workspaceID, request.provenance, *std::move(terminal), workingDirectory});
    return MCPCreatedSurface{id.text(), std::move(title), request.workspaceID, request.provenance, false};
}

void SessionPanes::end(std::unique_ptr<TerminalSession> terminal) {
    const auto identity = terminal->identity();
    terminal.reset();
    ledger_.remove(identity);
}

MCPSurfaceCloseOutcome SessionPanes::closeSession(const UUID& id, const UUID& scope) {
    std::unique_lock lock(mutex_);
    const auto pane = panes_.find(id);
    if (pane == panes_.end()) {
        lock.unlock();
        return bits_.remove(id, scope);
    }
    if (pane->second.workspaceID != scope) return MCPSurfaceCloseOutcome::outOfScope;
    auto terminal = std::move(pane->second.terminal);
    panes_.erase(pane);
    lock.unlock();
    end(std::move(terminal));
    return MCPSurfaceCloseOutcome::closed;
}

std::optional<MCPCreatedSurface> SessionPanes::createBit(const MCPCreateBitRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    auto page = bits_.create(request);
    if (!page) {
        troubles_.add("A bit page could not be written: " + page.error());
        return std::nullopt;
    }
    return MCPCreatedSurface{page->id.text(), page->title, page->workspaceID, page->provenance, false};
}

std::optional<UUID> SessionPanes::workspace(const UUID& sessionID) const {
    const std::lock_guard lock(mutex_);
    const auto pane = panes_.find(sessionID);
    return pane != panes_.end() ? std::optional(pane->second.workspaceID) : std::nullopt;
}

bool SessionPanes::holds(pid_t process) const {
    const std::lock_guard lock(mutex_);
    if (panes_.empty()) return false;
    const auto table = ProcessTable::now();
    return std::any_of(panes_.begin(), panes_.end(), [&](const auto& entry) {
        const auto shell = entry.second.terminal->pid();
        const auto below = table.descendants(shell);
        const auto isIt = [&](const ProcessEntry& other) { return other.pid == process; };
        // The shell's number stays with whatever it was replaced by.
        return process == shell || std::any_of(below.begin(), below.end(), isIt) ||
               hasEnvironmentEntry(process, markerOf(entry.first));
    });
}

std::optional<std::string> SessionPanes::title(const UUID& sessionID) const {
    {
        const std::lock_guard lock(mutex_);
        const auto pane = panes_.find(sessionID);
        if (pane != panes_.end()) return pane->second.title;
    }
    const auto page = bits_.find(sessionID);
    return page ? std::optional(page->title) : std::nullopt;
}

std::vector<PaneListing> SessionPanes::list() const {
    std::vector<PaneListing> listings;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [id, pane] : panes_) {
            listings.push_back({id.text(), "terminal", pane.title, pane.workspaceID,
                                pane.provenance.agentName, pane.provenance.createdAtMS,
                                pane.terminal->isRunning(), repaired(pane.workingDirectory.native())});
        }
    }
    for (const auto& page : bits_.list()) {
        listings.push_back({page.id.text(),
                            "bit page",
                            page.title,
                            page.workspaceID,
                            page.provenance.agentName,
                            page.provenance.createdAtMS,
                            false,
                            {}});
    }
    std::stable_sort(listings.begin(), listings.end(),
                     [](const auto& a, const auto& b) { return a.createdAtMS < b.createdAtMS; });
    return listings;
}

void SessionPanes::closeAll() {
    std::unique_lock lock(mutex_);
    auto panes = std::exchange(panes_, {});
    lock.unlock();
    // Each shell gets its grace, all at the same time.
    std::vector<std::thread> enders;
    for (auto& [id, pane] : panes) {
        enders.emplace_back(
            [this, terminal = std::move(pane.terminal)]() mutable { end(std::move(terminal)); });
    }
    for (auto& ender : enders) ender.join();
}

}  // namespace tarvo
