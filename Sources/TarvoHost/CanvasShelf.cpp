#include "TarvoHost/CanvasShelf.hpp"

#include <utility>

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

CanvasCollection& CanvasShelf::collection(const UUID& workspaceID) {
    const auto place = [&]() -> Place& {
        const std::lock_guard lock(mutex_);
        return places_[workspaceID];
    };
    auto& found = place();
    std::call_once(found.isRead, [&] { found.collection = readFromDisk(workspaceID); });
    return *found.collection;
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

std::optional<MCPCreatedSurface> CanvasShelf::canvas(const std::string& id, const UUID& workspaceID) {
    auto& held = collection(workspaceID);
    const auto title = held.title(id);
    if (!title) return std::nullopt;
    return MCPCreatedSurface{id, *title, workspaceID, held.provenance(id), false};
}

std::optional<MCPCreatedSurface> CanvasShelf::createCanvas(const MCPCreateCanvasRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    // Its maker draws on it; other agents propose, until the person lets them draw too.
    const auto made = collection(request.workspaceID)
                          .create({.title = request.title.value_or(""),
                                   .provenance = request.provenance,
                                   .grants = {{request.provenance.agentID.text(), CanvasRole::editor}},
                                   .defaultRole = CanvasRole::commenter});
    if (!made) {
        troubles_.add(made.error());
        return std::nullopt;
    }
    return canvas(*made, request.workspaceID);
}

Result<MCPSurfaceCloseOutcome, std::string> CanvasShelf::deleteCanvas(const std::string& id,
                                                                      const UUID& scope) {
    auto& held = collection(scope);
    if (!held.title(id))
        return holderOf(id) != nullptr ? MCPSurfaceCloseOutcome::outOfScope
                                       : MCPSurfaceCloseOutcome::notFound;
    if (auto removed = held.remove(id); !removed) {
        troubles_.add(removed.error());
        return failure(removed.error());
    }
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

HostNotices CanvasShelf::repairs() const {
    HostNotices notices;
    for (const auto& task : store_.pendingRepairs())
        notices.push_back("Canvas " + task.canvasID + ": " + CanvasRepairTask::description(task.kind) + ".");
    return notices;
}

}  // namespace tarvo
