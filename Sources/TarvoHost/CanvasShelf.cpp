#include "TarvoHost/CanvasShelf.hpp"

namespace tarvo {
namespace {

MCPCreatedSurface surfaceOf(const CanvasRecord& record, const UUID& workspaceID) {
    return {record.sidecar.id, record.sidecar.title, workspaceID, record.sidecar.agentProvenance, false};
}

}  // namespace

CanvasWorkspaceLibrary& CanvasShelf::library(const UUID& workspaceID) {
    const auto [place, isNew] = libraries_.try_emplace(workspaceID, store_, workspaceID);
    if (isNew) place->second.load();
    return place->second;
}

std::vector<MCPTitledCandidate> CanvasShelf::canvases(const UUID& workspaceID) {
    const std::lock_guard lock(mutex_);
    std::vector<MCPTitledCandidate> candidates;
    for (const auto& record : library(workspaceID).records()) {
        candidates.push_back({record.sidecar.id, record.sidecar.title, "canvas"});
    }
    return candidates;
}

std::optional<MCPCreatedSurface> CanvasShelf::canvas(const std::string& id, const UUID& workspaceID) {
    const std::lock_guard lock(mutex_);
    const auto* record = library(workspaceID).record(id);
    return record != nullptr ? std::optional(surfaceOf(*record, workspaceID)) : std::nullopt;
}

/// Waits until the last change of the canvas is on disk.
bool CanvasShelf::isWritten(CanvasWorkspaceLibrary& library, const std::string& id, std::string_view what) {
    const auto write = library.lastWrite(id);
    const auto& result = write->get();
    if (!result) troubles_.add(std::string(what) + ": " + result.error().message());
    return result.has_value();
}

std::optional<MCPCreatedSurface> CanvasShelf::createCanvas(const MCPCreateCanvasRequest& request) {
    if (!directory_.hasWorkspace(request.workspaceID)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    auto& canvases = library(request.workspaceID);
    const auto id = canvases.create(
        {.title = request.title.value_or(""), .agentProvenance = request.provenance}, clock_.now());
    if (!isWritten(canvases, id, "A canvas could not be saved")) {
        canvases.remove(id);
        return std::nullopt;
    }
    return surfaceOf(*canvases.record(id), request.workspaceID);
}

std::optional<UUID> CanvasShelf::workspaceOf(const std::string& id) {
    for (const auto& workspace : directory_.workspaces()) {
        if (library(workspace.id).record(id) != nullptr) return workspace.id;
    }
    return std::nullopt;
}

MCPSurfaceCloseOutcome CanvasShelf::deleteCanvas(const std::string& id, const UUID& scope) {
    const std::lock_guard lock(mutex_);
    auto& canvases = library(scope);
    if (canvases.record(id) == nullptr) {
        return workspaceOf(id) ? MCPSurfaceCloseOutcome::outOfScope : MCPSurfaceCloseOutcome::notFound;
    }
    canvases.remove(id);
    if (isWritten(canvases, id, "A canvas could not be deleted")) return MCPSurfaceCloseOutcome::closed;
    // Its files are where they were, so it is too.
    canvases.load();
    return MCPSurfaceCloseOutcome::notFound;
}

std::optional<std::string> CanvasShelf::title(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto workspace = workspaceOf(id);
    return workspace ? std::optional(library(*workspace).record(id)->sidecar.title) : std::nullopt;
}

std::vector<CanvasListing> CanvasShelf::list() {
    const std::lock_guard lock(mutex_);
    std::vector<CanvasListing> listings;
    for (const auto& workspace : directory_.workspaces()) {
        for (const auto& record : library(workspace.id).records()) {
            const auto& made = record.sidecar.agentProvenance;
            listings.push_back({record.sidecar.id, record.sidecar.title, workspace.id,
                                made ? made->agentName : "", record.sidecar.revision});
        }
    }
    return listings;
}

}  // namespace tarvo
