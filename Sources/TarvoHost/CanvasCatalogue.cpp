#include "TarvoHost/CanvasCatalogue.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "Canvas/CanvasHistory.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrationDiscovery.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxWorkspaceListBytes = std::size_t{16} << 20;

}  // namespace

CanvasCatalogue::CanvasCatalogue(const HostPaths& paths, const Clock& clock) : files_(paths.canvases()) {
    readWorkspaces(paths);
    for (const auto& workspace : workspaces_) {
        const auto selection = CanvasEngineSelectionStore{root()}.read(workspace.id);
        if (const auto refusal = selection.refusal()) notices_.push_back(*refusal);
        const bool isUnrestored = CanvasRestoreMark::isThere({root(), workspace.id});
        if (isUnrestored)
            notices_.push_back("workspace " + workspace.name + ": " + CanvasRestoreMark::words(workspace.id));
        readCanvases(workspace, selection.resolved(clock.now()).engine, isUnrestored);
    }
}

void CanvasCatalogue::readWorkspaces(const HostPaths& paths) {
    const auto text = readFile(paths.workspaces(), maxWorkspaceListBytes);
    if (text) {
        auto list = decodeJSON<WorkspaceList>(*text);
        if (list) {
            workspaces_ = std::move(list->workspaces);
        } else {
            notices_.push_back(paths.workspaces().native() +
                               " could not be understood: " + list.error().message());
        }
    } else if (text.error().code != ENOENT) {
        notices_.push_back(text.error().message());
    }
    const auto entries = listDirectory(root());
    if (!entries) {
        if (entries.error().code != ENOENT) notices_.push_back(entries.error().message());
        return;
    }
    for (const auto& entry : *entries) {
        const auto id = UUID::parse(entry.name);
        if (entry.kind != FileKind::directory || !id || id->text() != entry.name) continue;
        const bool isKnown = std::any_of(workspaces_.begin(), workspaces_.end(),
                                         [&](const auto& workspace) { return workspace.id == *id; });
        if (!isKnown) workspaces_.push_back({*id, entry.name, {}});
    }
}

void CanvasCatalogue::removeUnfinishedWrites() const {
    for (const auto& workspace : workspaces_)
        CanvasMigrationLayout(root(), workspace.id).removeUnfinishedWrites();
}

void CanvasCatalogue::readCanvases(const WorkspaceRecord& workspace, CanvasStorageEngine engine,
                                   bool isRestoreUnfinished) {
    const auto none = [](const std::string&) { return false; };
    auto scenes = CanvasMigrationDiscovery::discover(files_, workspace.id, none);
    for (const auto& each : scenes.failures) notices_.push_back(each.description() + ".");
    std::map<std::string, std::filesystem::path> sceneOf;
    for (auto& source : scenes.sources) sceneOf.emplace(source.token, std::move(source.file));
    if (engine == CanvasStorageEngine::snapshot) {
        sceneOf.merge(scenes.obstructed);
    } else {
        for (const auto& token : CanvasStoreLayout::canvasTokens(root(), workspace.id))
            sceneOf.try_emplace(token, *files_.sceneURL(token, workspace.id));
    }
    for (auto& [token, scene] : sceneOf) {
        CanvasOnDisk canvas{{token, token, workspace.id, workspace.name},
                            token,
                            engine,
                            std::move(scene),
                            isRestoreUnfinished};
        if (const auto sidecar = files_.loadSidecar(token, workspace.id)) {
            canvas.name.id = sidecar->id;
            canvas.name.title = sidecar->title;
        } else if (engine == CanvasStorageEngine::eventLog) {
            // What the host calls it then.
            const auto history = CanvasHistory::read({root()}, token, workspace.id, [](auto&&, auto) {});
            if (history) canvas.name.id = history->projection.canvasID.value_or(token);
            if (history) canvas.name.title = history->projection.title.value_or(token);
        }
        canvases_.push_back(std::move(canvas));
    }
}

Result<CanvasOnDisk, std::string> CanvasCatalogue::find(const std::string& canvas,
                                                        const std::string& workspace) const {
    std::optional<UUID> workspaceID;
    if (!workspace.empty()) {
        const auto meant = CanvasNames::workspace(workspaces_, workspace);
        if (!meant) return failure(meant.error());
        workspaceID = meant->id;
    }
    std::vector<CanvasName> names;
    for (const auto& each : canvases_) names.push_back(each.name);
    const auto at = CanvasNames::canvas(names, canvas, workspaceID);
    if (!at) return failure(at.error());
    return canvases_[*at];
}

}  // namespace tarvo
