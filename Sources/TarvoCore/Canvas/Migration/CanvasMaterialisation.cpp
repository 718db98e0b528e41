#include "Canvas/Migration/CanvasMaterialisation.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Canvas/CanvasForeignElements.hpp"
#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasKeptCopy.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/Files.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Failure = CanvasMigrationFailure;

/// The scene at the path, or a fresh one where none is; the error tells why it cannot be read.
Result<CanvasDocument, std::string> presentScene(const fs::path& path) {
    const auto kind = kindAt(path);
    if (kind == fs::file_type::not_found)
        return CanvasRecord::create(
                   {.id = {}, .title = {}, .owner = {}, .createdAtMS = {}, .agentProvenance = {}})
            .document;
    if (kind != fs::file_type::regular) return failure(std::string("it is no plain file"));
    const auto text = readFile(path, CanvasFileStore::maxSceneBytes);
    if (!text) return failure(text.error().message());
    auto document = CanvasDocument::decode(*text);
    if (!document) return failure(document.error().message());
    return *std::move(document);
}

void bringTo(CanvasSidecar& sidecar, const CanvasHistory& history, Milliseconds now) {
    const auto& projection = history.projection;
    // A revision that was given out must not come again for another state.
    sidecar.revision = std::max(sidecar.revision, projection.upToSeq);
    if (projection.title) sidecar.title = *projection.title;
    sidecar.grants = *projection.grants;
    sidecar.defaultRole = std::min(projection.defaultRole, CanvasSidecar::maxPersistedDefaultRole);
    sidecar.updatedAtMS = std::max(sidecar.updatedAtMS, history.head ? history.head->millis : now);
}

class Canvas {
  public:
    Canvas(CanvasMigrationTools& tools, const UUID& workspaceID, const std::string& token)
        : tools_(tools),
          workspaceID_(workspaceID),
          token_(token),
          scene_(*tools.fileStore.sceneURL(token, workspaceID)),
          sidecar_(*tools.fileStore.sidecarURL(token, workspaceID)) {}

    CanvasMaterialisation materialise(CanvasMigrationBackup::SettingAside& aside) {
        const auto history =
            CanvasHistory::read(tools_.reader, token_, workspaceID_, [](CanvasEvent&&, std::size_t) {});
        if (!history) return failed(Failure::LogStopped{history.error().message()});
        const auto* stop = history->outcome.stop();
        if (stop == nullptr && history->projection.upToSeq == 0) return done_;
        auto document = presentScene(scene_);
        if (!document) return failed(Failure::SceneUnreadable{scene_.native(), document.error()});

        CanvasRecord record{*std::move(document), {}};
        const bool keepsScene = stop != nullptr && kindAt(scene_) == fs::file_type::regular;
        if (!keepsScene && !keepForeignDrawing(record.document.elements, history->projection.elements))
            return cannotWrite("what another program drew in the scene file could not be copied");
        if (!keepsScene) record.document.elements = history->projection.elements;
        const bool hasSidecar = takeSidecar(record.sidecar, *history);
        if (!hasSidecar) {
            if (auto moved = aside.setAside(sidecar_); !moved) return cannotWrite(moved.error());
        }
        if (const auto saved = tools_.fileStore.save(record, workspaceID_).get(); !saved) {
            const auto* error = std::get_if<FileError>(&saved.error().reason);
            return cannotWrite(error != nullptr && error->path == sidecar_.native()
                                   ? "the sidecar could not be written"
                                   : saved.error().message());
        }
        done_.wroteScene = !keepsScene;
        done_.sidecar =
            hasSidecar ? CanvasMaterialisation::Sidecar::refreshed : CanvasMaterialisation::Sidecar::created;
        if (stop != nullptr) return failed(Failure::LogStopped{stop->description()});
        return done_;
    }

  private:
    CanvasMaterialisation failed(Failure::Case reason) {
        done_.failure = Failure{token_, {std::move(reason)}};
        return done_;
    }
    CanvasMaterialisation cannotWrite(std::string detail) {
        done_.mayBeTriedAgain = true;
        return failed(Failure::DerivationRefused{std::move(detail)});
    }

    /// Keeps a copy of the scene when it holds what no event tells. False when that is not to be had.
    [[nodiscard]] bool keepForeignDrawing(const CanvasElementList& scene,
                                          const CanvasElementList& present) const {
        if (CanvasForeignElements::in(scene, present, tools_.reader, token_, workspaceID_).empty())
            return true;
        const auto bytes = readFile(scene_, CanvasFileStore::maxSceneBytes);
        return bytes &&
               CanvasKeptCopy::keep(scene_.parent_path(), token_, CanvasStoreLayout::sceneCopyInfix, *bytes);
    }

    /// False for a fresh one.
    bool takeSidecar(CanvasSidecar& sidecar, const CanvasHistory& history) const {
        std::optional<CanvasSidecar> known;
        if (kindAt(sidecar_) == fs::file_type::regular)
            known = tools_.fileStore.loadSidecar(token_, workspaceID_);
        sidecar = known ? *known : CanvasFileStore::adoptedSidecar(token_, scene_, tools_.localActor);
        const auto now = tools_.clock.now();
        if (!known) {
            if (history.projection.canvasID) sidecar.id = *history.projection.canvasID;
            if (sidecar.createdAtMS == Milliseconds{}) sidecar.createdAtMS = now;
        }
        const auto owner = sidecar.grants;
        bringTo(sidecar, history, now);
        // A canvas for which nobody was granted anything must not become one that nobody may change.
        if (!known && sidecar.grants.empty()) sidecar.grants = owner;
        return known.has_value();
    }

    CanvasMigrationTools& tools_;
    const UUID& workspaceID_;
    const std::string& token_;
    const fs::path scene_;
    const fs::path sidecar_;
    CanvasMaterialisation done_;
};

}  // namespace

CanvasMaterialisation CanvasMaterialisation::materialise(CanvasMigrationTools& tools,
                                                         CanvasMigrationBackup::SettingAside& aside,
                                                         const UUID& workspaceID, const std::string& token) {
    return Canvas(tools, workspaceID, token).materialise(aside);
}

}  // namespace tarvo
