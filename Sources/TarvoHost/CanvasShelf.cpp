#include "TarvoHost/CanvasShelf.hpp"

#include <cerrno>
#include <utility>

#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"
#include "TarvoHost/EventLogCanvases.hpp"
#include "TarvoHost/HinderedCanvases.hpp"
#include "TarvoHost/SnapshotCanvases.hpp"

namespace tarvo {

CanvasShelf::CanvasShelf(const std::filesystem::path& root, const AgentDirectory& directory,
                         const Clock& clock, HostTroubles& troubles)
    : directory_(directory), clock_(clock), troubles_(troubles), files_(root), store_(files_, clock) {
    for (const auto& workspace : directory.workspaces())
        CanvasMigrationLayout(root, workspace.id).removeUnfinishedWrites();
}

CanvasShelf::Place& CanvasShelf::place(const UUID& workspaceID) {
    const auto find = [&]() -> Place& {
        const std::lock_guard lock(mutex_);
        return places_[workspaceID];
    };
    auto& found = find();
    std::call_once(found.isRead, [&] {
        const auto directory = CanvasStoreLayout::workspaceDirectory(files_.root(), workspaceID);
        const auto entries = listDirectory(directory);
        if (!entries && entries.error().code != ENOENT) found.fault = entries.error().message();
        found.collection = readFromDisk(workspaceID);
    });
    return found;
}

CanvasCollection& CanvasShelf::collection(const UUID& workspaceID) {
    return *place(workspaceID).collection;
}

std::optional<std::string> CanvasShelf::blindness(const UUID& workspaceID) {
    if (place(workspaceID).fault.empty()) return std::nullopt;
    return "The canvases of your workspace could not be looked through, so nobody knows which there are, and "
           "nothing was done. Make none in their place. " +
           std::string(CanvasTroubles::nextStep);
}

std::unique_ptr<CanvasCollection> CanvasShelf::readFromDisk(const UUID& workspaceID) {
    auto collection = openByEngine(workspaceID);
    if (!CanvasRestoreMark::isThere({files_.root(), workspaceID})) return collection;
    return std::make_unique<HinderedCanvases>(std::move(collection), CanvasCondition::restoreUnfinished,
                                              CanvasRestoreMark::words(workspaceID) + ".");
}

std::unique_ptr<CanvasCollection> CanvasShelf::openByEngine(const UUID& workspaceID) {
    const auto load = CanvasEngineSelectionStore{files_.root()}.read(workspaceID);
    const auto selection = load.resolved(clock_.now());
    if (selection.lastFallback) troubles_.add(selection.lastFallback->message());
    if (selection.engine == CanvasStorageEngine::eventLog)
        return std::make_unique<EventLogCanvases>(store_, files_, workspaceID, clock_);
    return std::make_unique<SnapshotCanvases>(files_, workspaceID, clock_, load.refusal().value_or(""));
}

CanvasCollection* CanvasShelf::holderOf(const std::string& id) {
    for (const auto& workspace : directory_.workspaces()) {
        auto& held = collection(workspace.id);
        if (held.title(id)) return &held;
    }
    return nullptr;
}

std::vector<MCPTitledCandidate> CanvasShelf::canvases(const UUID& workspaceID) {
    std::vector<MCPTitledCandidate> candidates;
    for (const auto& [id, title] : collection(workspaceID).titles())
        candidates.push_back({id, title, "canvas"});
    return candidates;
}

CanvasShelf::Answer<std::optional<MCPCreatedSurface>> CanvasShelf::canvas(const std::string& id,
                                                                          const UUID& workspaceID) {
    auto& held = collection(workspaceID);
    const auto title = held.title(id);
    if (!title) return std::nullopt;
    if (const auto sight = held.read(id); !sight) return failure(sight.error());
    return MCPCreatedSurface{id, *title, workspaceID, held.provenance(id), false};
}

CanvasShelf::Answer<std::optional<MCPCreatedSurface>> CanvasShelf::createCanvas(
    const MCPCreateCanvasRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    if (auto blind = blindness(request.workspaceID)) return failure(*std::move(blind));
    // Its maker draws on it; other agents propose, until the person lets them draw too.
    const auto made = collection(request.workspaceID)
                          .create({.title = request.title.value_or(""),
                                   .provenance = request.provenance,
                                   .grants = {{request.provenance.agentID.text(), CanvasRole::editor}},
                                   .defaultRole = CanvasRole::commenter});
    if (!made) return failure(made.error());
    return canvas(*made, request.workspaceID);
}

CanvasShelf::Answer<MCPSurfaceCloseOutcome> CanvasShelf::deleteCanvas(const std::string& id,
                                                                      const UUID& scope) {
    auto& held = collection(scope);
    if (!held.title(id))
        return holderOf(id) != nullptr ? MCPSurfaceCloseOutcome::outOfScope
                                       : MCPSurfaceCloseOutcome::notFound;
    if (auto removed = held.remove(id); !removed) return failure(removed.error());
    return MCPSurfaceCloseOutcome::closed;
}

std::optional<std::string> CanvasShelf::title(const std::string& id) {
    auto* holder = holderOf(id);
    return holder != nullptr ? holder->title(id) : std::nullopt;
}

std::vector<CanvasListing> CanvasShelf::list() {
    std::vector<CanvasListing> listings;
    for (const auto& workspace : directory_.workspaces()) {
        for (auto& listing : collection(workspace.id).list()) listings.push_back(std::move(listing));
    }
    return listings;
}

HostNotices CanvasShelf::unfinishedRestores() const {
    HostNotices notices;
    for (const auto& workspace : directory_.workspaces()) {
        if (CanvasRestoreMark::isThere({files_.root(), workspace.id}))
            notices.push_back("Workspace " + workspace.name + ": " + CanvasRestoreMark::words(workspace.id) +
                              ".");
    }
    return notices;
}

HostNotices CanvasShelf::repairs() {
    HostNotices notices;
    for (const auto& workspace : directory_.workspaces()) {
        const auto& fault = place(workspace.id).fault;
        if (!fault.empty())
            notices.push_back("The canvases of workspace " + workspace.name +
                              " could not be looked through: " + fault +
                              ". Start the host again once they can.");
        for (auto& line : collection(workspace.id).notices()) notices.push_back(std::move(line));
    }
    for (const auto& task : store_.pendingRepairs()) {
        if (std::holds_alternative<CanvasRepairTask::LogStopped>(task.kind)) continue;
        notices.push_back("Canvas " + task.canvasID + ": " + CanvasRepairTask::description(task.kind) + ".");
    }
    return notices;
}

}  // namespace tarvo
