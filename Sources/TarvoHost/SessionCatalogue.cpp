#include "TarvoHost/SessionCatalogue.hpp"

#include <system_error>

#include "Platform/Files.hpp"

namespace tarvo {
namespace {

/// Where the shell is now; where it was started once it has ended, or when that place is gone.
std::string currentDirectory(const OpenPane& pane) {
    if (!pane.process || !pane.isRunning) return pane.workingDirectory.native();
    std::error_code failed;
    const auto link = "/proc/" + std::to_string(pane.process->pid) + "/cwd";
    const auto directory = std::filesystem::read_symlink(link, failed);
    // The number may be someone else's by now.
    if (failed || !pane.process->isRunning() || !directoryExists(directory))
        return pane.workingDirectory.native();
    return directory.native();
}

}  // namespace

std::string SessionCatalogue::agentName(const OpenPane& pane) const {
    const auto agent = parts_.directory.agent(pane.agentID);
    return agent ? agent->name : pane.agentName;
}

MCPSessionSnapshot SessionCatalogue::snapshot(const OpenPane& pane) const {
    MCPSessionSnapshot snapshot;
    snapshot.id = pane.id;
    snapshot.title = pane.title;
    snapshot.sessionType = pane.sessionType();
    snapshot.kind = wireWord(pane.kind);
    snapshot.workspaceID = pane.workspaceID;
    snapshot.workingDirectory = currentDirectory(pane);
    snapshot.agentID = pane.agentID;
    snapshot.agentName = agentName(pane);
    snapshot.isShellRunning = pane.isRunning;
    snapshot.status = pane.status();
    if (pane.process && pane.isRunning) snapshot.processID = pane.process->pid;
    if (parts_.worktree && pane.isTerminal())
        snapshot.worktree = parts_.worktree(pane.workingDirectory.native());
    return snapshot;
}

std::vector<MCPSessionSnapshot> SessionCatalogue::sessions(const UUID& workspaceID) {
    std::vector<MCPSessionSnapshot> snapshots;
    for (const auto& pane : parts_.arranger.inOrder(workspaceID)) snapshots.push_back(snapshot(pane));
    return snapshots;
}

std::optional<MCPSessionSnapshot> SessionCatalogue::session(const UUID& id) {
    const auto pane = parts_.open.find(id);
    return pane ? std::optional(snapshot(*pane)) : std::nullopt;
}

std::vector<MCPRepositorySessionOrigin> SessionCatalogue::sessionOrigins(const UUID& workspaceID) {
    std::vector<MCPRepositorySessionOrigin> origins;
    for (const auto& pane : parts_.arranger.inOrder(workspaceID)) {
        if (pane.isTerminal())
            origins.push_back({pane.id, pane.title, pane.agentID, agentName(pane), currentDirectory(pane)});
    }
    return origins;
}

MCPSessionRetitleOutcome SessionCatalogue::retitleSession(const MCPSessionRetitleRequest& request) {
    return parts_.panes.retitle(request);
}

}  // namespace tarvo
