#include "TarvoHost/SessionPanes.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "Platform/Environment.hpp"
#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"

namespace tarvo {
namespace {

std::filesystem::path loginShell() {
    if (auto shell = environmentValue("SHELL");
        shell && shell->starts_with('/') && ::access(shell->c_str(), X_OK) == 0) {
        return *shell;
    }
    return ::access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
}

/// What a person calls it.
std::string wordForPerson(PaneKind kind) {
    switch (kind) {
        case PaneKind::shell:
        case PaneKind::agent:
            return "terminal";
        case PaneKind::note:
            return "bit page";
        case PaneKind::canvasPreview:
            return "canvas preview";
        case PaneKind::browser:
            return "browser window";
    }
    return {};
}

/// The host's search path, on which the programs that agents are told of are found: those that lie beside the
/// host's own come first, unless their directory has its place there. Nothing when there is none at all.
std::optional<std::string> sessionSearchPath() {
    const char* set = std::getenv("PATH");
    const auto inherited = set != nullptr ? std::optional<std::string>(set) : std::nullopt;
    std::error_code unknown;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", unknown).parent_path();
    const auto& directory = own.native();
    if (unknown || directory.find(':') != std::string::npos ||
        ::access((own / "tarvo-mesh-reply").c_str(), X_OK) != 0)
        return inherited;
    if (!inherited || inherited->empty()) return directory;
    const auto listed = ":" + *inherited + ":";
    if (listed.find(":" + directory + ":") != std::string::npos) return inherited;
    return directory + ":" + *inherited;
}

std::string markerOf(const UUID& id) {
    return "TARVO_SESSION_ID=" + id.text();
}

/// Whether the process comes out of something that this host has started. What leaves its session, its
/// environment and its parent behind is adopted by the host, so it stands below it all the same. One that is
/// gone by now counts as well: nobody can tell any more where it stood.
bool isBelowThisHost(pid_t process) {
    constexpr int maxLooks = 10;
    // Nobody's number: a process that the system does not show here, which none of ours can be.
    if (process <= 0) return false;
    for (int look = 0; look < maxLooks; ++look) {
        std::map<pid_t, ProcessEntry> entries;
        const auto table = ProcessTable::now();
        for (const auto& entry : table.entries()) entries.emplace(entry.pid, entry);
        auto at = process;
        // A table is not read in one moment: a chain may be torn, or even closed to a ring.
        for (std::size_t steps = 0; steps <= entries.size(); ++steps) {
            const auto found = entries.find(at);
            if (found == entries.end()) {
                // Hidden, since it is another user's.
                if (::kill(at, 0) != 0 && errno == EPERM) return false;
                break;
            }
            if (at == process && (found->second.state == 'Z' || found->second.state == 'X')) return true;
            at = found->second.parent;
            if (at == ::getpid()) return true;
            if (at <= 1) return false;
        }
    }
    return true;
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

/// The host's own environment, but for what tells a bridge in this session who it works for, and what the
/// session is given.
std::vector<std::string> SessionPanes::environment(const UUID& id, const TerminalOpening& opening) const {
    constexpr std::array<std::string_view, 7> replaced = {"TARVO_AGENT_HOME=",
                                                          "TARVO_SESSION_ID=",
                                                          "TARVO_SESSION_PROOF=",
                                                          "TARVO_MESH_OPENING=",
                                                          "TERM=",
                                                          "HOME=",
                                                          "PATH="};
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto isReplaced = [&](std::string_view name) { return text.starts_with(name); };
        if (std::none_of(replaced.begin(), replaced.end(), isReplaced)) entries.emplace_back(text);
    }
    entries.push_back("HOME=" + paths_.home.native());
    if (const auto searchPath = sessionSearchPath()) entries.push_back("PATH=" + *searchPath);
    entries.emplace_back("TERM=xterm-256color");
    entries.push_back(markerOf(id));
    entries.push_back("TARVO_SESSION_PROOF=" + proofs_.proof(id.text(), opening.agentID));
    const auto agent = directory_.agent(opening.agentID);
    const auto home = agent ? directory_.home(*agent) : std::nullopt;
    if (home) entries.push_back("TARVO_AGENT_HOME=" + home->native());
    entries.insert(entries.end(), opening.environment.begin(), opening.environment.end());
    return entries;
}

Result<OpenedTerminal, std::string> SessionPanes::openTerminal(const TerminalOpening& opening,
                                                               const std::optional<std::string>& command) {
    // Nobody is removed whose terminal is about to be seen.
    const auto hold = directory_.roster().hold(opening.agentID);
    if (!hold) return failure("A terminal session was not started: its agent was removed.");
    const auto id = UUID::random();
    auto started = TerminalSession::start({.shell = loginShell(),
                                           .workingDirectory = opening.workingDirectory,
                                           .environment = environment(id, opening),
                                           .marker = markerOf(id)});
    if (!started) return failure("A terminal session could not be started: " + started.error() + ".");
    const std::shared_ptr<TerminalSession> terminal(*std::move(started));
    // What is not on record could outlive a host that dies, so it is not kept.
    if (auto recorded = ledger_.add({terminal->identity(), "terminal session", id.text(), markerOf(id)});
        !recorded)
        return failure("A terminal session could not be recorded: " + recorded.error() + ".");
    const auto agent = directory_.agent(opening.agentID);
    std::unique_lock lock(mutex_);
    if (isClosed_) {
        lock.unlock();
        end(terminal);
        return failure("The host is stopping.");
    }
    auto title = opening.fixedTitle    ? *opening.fixedTitle
                 : opening.wantedTitle ? uniqueTitle(*opening.wantedTitle)
                                       : "Terminal " + std::to_string(++lastNumber_);
    panes_.emplace(id, Pane{.sight = {.id = id,
                                      .kind = opening.isLaunch ? PaneKind::agent : PaneKind::shell,
                                      .title = title,
                                      .workspaceID = opening.workspaceID,
                                      .provenance = opening.provenance,
                                      .agentID = opening.agentID,
                                      .agentName = agent ? agent->name : opening.provenance.agentName,
                                      .workingDirectory = resolvedPath(opening.workingDirectory),
                                      .process = terminal->identity()},
                            .terminal = terminal});
    lock.unlock();
    // Only now: what it starts may call at once, and is known by its pane.
    const auto typed = command ? terminal->type(*command + "\n") : Result<void, std::string>();
    if (typed) return OpenedTerminal{id, std::move(title)};
    lock.lock();
    panes_.erase(id);
    lock.unlock();
    end(terminal);
    return failure("The command could not be given to the shell: " + typed.error() + ".");
}

std::optional<MCPCreatedSurface> SessionPanes::createSession(const MCPCreateSessionRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    auto opened = openTerminal({.workspaceID = request.workspaceID,
                                .provenance = request.provenance,
                                .agentID = request.provenance.agentID,
                                .fixedTitle = request.title,
                                .workingDirectory = startDirectory(request.workingDirectory)},
                               std::nullopt);
    if (!opened) {
        troubles_.add(opened.error());
        return std::nullopt;
    }
    return MCPCreatedSurface{opened->id.text(), std::move(opened->title), request.workspaceID,
                             request.provenance, false};
}

/// Under the lock.
std::string SessionPanes::uniqueTitle(const std::string& wanted) const {
    std::set<std::string> taken;
    for (const auto& [id, pane] : panes_) taken.insert(pane.sight.title);
    for (const auto& page : bits_.list()) taken.insert(page.title);
    auto title = wanted;
    for (int number = 2; taken.contains(title); ++number) title = wanted + " " + std::to_string(number);
    return title;
}

void SessionPanes::end(const std::shared_ptr<TerminalSession>& terminal) {
    if (!terminal) return;
    terminal->end();
    ledger_.remove(terminal->identity());
}

MCPSurfaceCloseOutcome SessionPanes::closeSession(const UUID& id, const UUID& scope) {
    std::unique_lock lock(mutex_);
    const auto pane = panes_.find(id);
    if (pane == panes_.end()) {
        lock.unlock();
        return bits_.remove(id, scope);
    }
    if (pane->second.sight.workspaceID != scope) return MCPSurfaceCloseOutcome::outOfScope;
    const auto terminal = std::move(pane->second.terminal);
    panes_.erase(pane);
    lock.unlock();
    end(terminal);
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

void SessionPanes::openPreview(const MCPCreatedSurface& canvas, const AgentSurfaceProvenance& provenance) {
    const auto id = UUID::random();
    const std::lock_guard lock(mutex_);
    panes_.emplace(id, Pane{.sight = {.id = id,
                                      .kind = PaneKind::canvasPreview,
                                      .title = canvas.title,
                                      .workspaceID = canvas.workspaceID,
                                      .provenance = provenance,
                                      .agentID = provenance.agentID,
                                      .agentName = provenance.agentName},
                            .canvasID = canvas.id});
}

void SessionPanes::closePreviews(const std::string& canvasID) {
    const std::lock_guard lock(mutex_);
    std::erase_if(panes_, [&](const auto& entry) {
        return entry.second.sight.kind == PaneKind::canvasPreview && entry.second.canvasID == canvasID;
    });
}

MCPSessionRetitleOutcome SessionPanes::retitle(const MCPSessionRetitleRequest& request) {
    using Outcome = MCPSessionRetitleOutcome;
    std::unique_lock lock(mutex_);
    const auto pane = panes_.find(request.sessionID);
    if (pane != panes_.end()) {
        auto& sight = pane->second.sight;
        if (sight.workspaceID != request.workspaceID) return {Outcome::OutOfScope{}};
        return {Outcome::Retitled{std::exchange(sight.title, request.title), request.title}};
    }
    lock.unlock();
    const auto page = bits_.find(request.sessionID);
    if (!page) return {Outcome::NotFound{}};
    if (page->workspaceID != request.workspaceID) return {Outcome::OutOfScope{}};
    const auto previous = bits_.retitle(page->id, request.title);
    if (previous) return {Outcome::Retitled{*previous, request.title}};
    if (!bits_.find(page->id)) return {Outcome::NotFound{}};
    troubles_.add("A bit page keeps its title, since its record could not be written: " + previous.error());
    return {Outcome::Retitled{page->title, page->title}};
}

std::optional<UUID> SessionPanes::workspace(const UUID& sessionID) const {
    const std::lock_guard lock(mutex_);
    const auto pane = panes_.find(sessionID);
    if (pane == panes_.end() || !pane->second.terminal) return std::nullopt;
    return pane->second.sight.workspaceID;
}

std::shared_ptr<TerminalSession> SessionPanes::terminal(const UUID& sessionID) const {
    const std::lock_guard lock(mutex_);
    const auto pane = panes_.find(sessionID);
    return pane != panes_.end() ? pane->second.terminal : nullptr;
}

bool SessionPanes::holds(pid_t process) const {
    if (isBelowThisHost(process)) return true;
    const std::lock_guard lock(mutex_);
    return std::any_of(panes_.begin(), panes_.end(), [&](const auto& entry) {
        return entry.second.terminal && hasEnvironmentEntry(process, markerOf(entry.first));
    });
}

bool SessionPanes::runsAs(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(panes_.begin(), panes_.end(), [&](const auto& entry) {
        const auto& [id, pane] = entry;
        return pane.sight.agentID == agentID && pane.terminal && pane.terminal->isRunning();
    });
}

std::optional<std::string> SessionPanes::title(const UUID& sessionID) const {
    {
        const std::lock_guard lock(mutex_);
        const auto pane = panes_.find(sessionID);
        if (pane != panes_.end()) return pane->second.sight.title;
    }
    const auto page = bits_.find(sessionID);
    return page ? std::optional(page->title) : std::nullopt;
}

std::vector<OpenPane> SessionPanes::panes() const {
    std::vector<OpenPane> panes;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [id, pane] : panes_) {
            panes.push_back(pane.sight);
            panes.back().isRunning = pane.terminal && pane.terminal->isRunning();
        }
    }
    for (const auto& page : bits_.list()) {
        panes.push_back({.id = page.id,
                         .kind = PaneKind::note,
                         .title = page.title,
                         .workspaceID = page.workspaceID,
                         .provenance = page.provenance,
                         .agentID = page.provenance.agentID,
                         .agentName = page.provenance.agentName});
    }
    std::stable_sort(panes.begin(), panes.end(), [](const auto& a, const auto& b) {
        return a.provenance.createdAtMS < b.provenance.createdAtMS;
    });
    return panes;
}

std::vector<PaneListing> SessionPanes::list() const {
    std::vector<PaneListing> listings;
    for (const auto& pane : panes()) {
        listings.push_back({pane.id.text(), wordForPerson(pane.kind), pane.title, pane.workspaceID,
                            pane.provenance.agentName, pane.provenance.createdAtMS, pane.isRunning,
                            pane.workingDirectory.native(), pane.agentName, pane.status()});
    }
    return listings;
}

void SessionPanes::closeAll() {
    std::unique_lock lock(mutex_);
    isClosed_ = true;
    auto panes = std::exchange(panes_, {});
    lock.unlock();
    // Each shell gets its grace, all at the same time.
    std::vector<std::thread> enders;
    for (auto& [id, pane] : panes) {
        if (pane.terminal) enders.emplace_back([this, terminal = pane.terminal] { end(terminal); });
    }
    for (auto& ender : enders) ender.join();
}

}  // namespace tarvo
