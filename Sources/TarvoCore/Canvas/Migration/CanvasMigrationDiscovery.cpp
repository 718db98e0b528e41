#include "Canvas/Migration/CanvasMigrationDiscovery.hpp"

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMigrationPlanner.hpp"
#include "Platform/Files.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Failure = CanvasMigrationFailure;

class Search {
  public:
    Search(const CanvasFileStore& fileStore, const UUID& workspaceID)
        : directory_(CanvasStoreLayout::workspaceDirectory(fileStore.root(), workspaceID)) {
        const auto entries = listDirectory(directory_);
        if (entries) {
            for (const auto& entry : *entries) kinds_.emplace(entry.name, entry.kind);
        } else if (entries.error().code != ENOENT) {
            found_.failures.push_back({std::nullopt, {Failure::StateRefused{entries.error().message()}}});
        }
    }

    CanvasMigrationDiscovery run(const std::function<bool(const std::string& token)>& isOwnedByLog) {
        const auto extension = "." + std::string(CanvasFileStore::sceneExtension);
        for (const auto& [name, kind] : kinds_) {
            const fs::path file(name);
            if (name.front() == '.' || file.extension() != extension) continue;
            const auto stem = file.stem().string();
            const auto token = CanvasIdentifier::sanitized(stem);
            if (kind != FileKind::file) {
                if (token == stem) found_.obstructed.emplace(*token, directory_ / file);
                continue;
            }
            const auto isTaken = [&] {
                return kinds_.count(*token + extension) > 0 || !taken_.insert(*token).second;
            };
            if (!token) {
                fail(stem, Failure::UnusableIdentifier{});
            } else if (*token != stem && isTaken()) {
                fail(stem, Failure::NormalizedNameTaken{*token});
            } else if (isOwnedByLog(*token)) {
                ++found_.ownedByLogCount;
            } else {
                found_.sources.push_back({*token, directory_ / file, sidecarFile(*token)});
            }
        }
        return std::move(found_);
    }

  private:
    void fail(const std::string& canvasID, Failure::Case reason) {
        found_.failures.push_back({canvasID, {std::move(reason)}});
    }

    [[nodiscard]] CanvasMigrationSource::SidecarFile sidecarFile(const std::string& token) const {
        using SidecarFile = CanvasMigrationSource::SidecarFile;
        const auto found = kinds_.find(CanvasStoreLayout::sidecarName(token));
        if (found == kinds_.end()) return SidecarFile::missing;
        return found->second == FileKind::file ? SidecarFile::regular : SidecarFile::other;
    }

    const fs::path directory_;
    std::map<std::string, FileKind> kinds_;
    /// Normalised names that scenes are going to have.
    std::set<std::string> taken_;
    CanvasMigrationDiscovery found_;
};

}  // namespace

Result<CanvasMigrationSource::Contents, Failure::Reason> CanvasMigrationSource::read(
    const CanvasFileStore& fileStore, const UUID& workspaceID, const CanvasActor& adoptingAs) const {
    const auto fail = [](Failure::Case reason) { return failure(Failure::Reason{std::move(reason)}); };
    const auto text = readFile(file, CanvasFileStore::maxSceneBytes);
    if (!text) return fail(Failure::SceneUnreadable{file.native(), text.error().message()});
    auto document = CanvasDocument::decode(*text);
    if (!document) return fail(Failure::SceneUnreadable{file.native(), document.error().message()});
    if (auto ids = CanvasMigrationPlanner::duplicateElementIDs(*document); !ids.empty())
        return fail(Failure::DuplicateElementIDs{std::move(ids)});
    std::optional<CanvasSidecar> sidecar;
    if (sidecarFile == SidecarFile::regular) sidecar = fileStore.loadSidecar(token, workspaceID);
    if (sidecar) return Contents{{*std::move(document), *std::move(sidecar)}, false};
    return Contents{{*std::move(document), CanvasFileStore::adoptedSidecar(token, file, adoptingAs)}, true};
}

CanvasMigrationDiscovery CanvasMigrationDiscovery::discover(
    const CanvasFileStore& fileStore, const UUID& workspaceID,
    const std::function<bool(const std::string& token)>& isOwnedByLog) {
    return Search(fileStore, workspaceID).run(isOwnedByLog);
}

}  // namespace tarvo
