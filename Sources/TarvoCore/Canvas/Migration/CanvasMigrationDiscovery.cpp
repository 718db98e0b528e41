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
    Search(const CanvasFileStore& fileStore, const UUID& workspaceID, const CanvasActor& adoptingAs)
        : fileStore_(fileStore),
          workspaceID_(workspaceID),
          adoptingAs_(adoptingAs),
          directory_(CanvasStoreLayout::workspaceDirectory(fileStore.root(), workspaceID)) {
        const auto entries = listDirectory(directory_);
        if (!entries) {
            if (entries.error().code != ENOENT)
                found_.failures.push_back({std::nullopt, {Failure::StateRefused{entries.error().message()}}});
            return;
        }
        for (const auto& entry : *entries) kinds_.emplace(entry.name, entry.kind);
    }

    CanvasMigrationDiscovery run(const std::function<bool(const std::string& token)>& isOwnedByLog) {
        const auto extension = "." + std::string(CanvasFileStore::sceneExtension);
        for (const auto& [name, kind] : kinds_) {
            const fs::path file(name);
            if (kind != FileKind::file || name.front() == '.' || file.extension() != extension) continue;
            const auto stem = file.stem().string();
            const auto token = CanvasIdentifier::sanitized(stem);
            if (!token) {
                fail(stem, Failure::UnusableIdentifier{});
            } else if (*token != stem &&
                       (kinds_.count(*token + extension) > 0 || !taken_.insert(*token).second)) {
                fail(stem, Failure::NormalizedNameTaken{*token});
            } else if (isOwnedByLog(*token)) {
                ++found_.ownedByLogCount;
            } else {
                take(*token, directory_ / file);
            }
        }
        return std::move(found_);
    }

  private:
    void fail(const std::string& canvasID, Failure::Case reason) {
        found_.failures.push_back({canvasID, {std::move(reason)}});
    }

    void take(const std::string& token, fs::path file) {
        const auto text = readFile(file, CanvasFileStore::maxSceneBytes);
        std::optional<CanvasDocument> document;
        if (text) {
            if (auto decoded = CanvasDocument::decode(*text)) document = *std::move(decoded);
        }
        if (!document) return fail(token, Failure::SceneUnreadable{file.native()});
        if (auto ids = CanvasMigrationPlanner::duplicateElementIDs(*document); !ids.empty())
            return fail(token, Failure::DuplicateElementIDs{std::move(ids)});
        auto sidecar = readSidecar(token);
        const auto state = sidecar ? CanvasMigrationSource::SidecarFile::readable
                           : kinds_.count(sidecarName(token)) == 0
                               ? CanvasMigrationSource::SidecarFile::missing
                               : CanvasMigrationSource::SidecarFile::unreadable;
        if (!sidecar) sidecar = CanvasFileStore::adoptedSidecar(token, file, adoptingAs_);
        found_.sources.push_back({token, std::move(file), *std::move(document), *std::move(sidecar), state});
    }

    static std::string sidecarName(const std::string& token) {
        return token + std::string(CanvasFileStore::sidecarSuffix);
    }

    [[nodiscard]] std::optional<CanvasSidecar> readSidecar(const std::string& token) const {
        const auto found = kinds_.find(sidecarName(token));
        if (found == kinds_.end() || found->second != FileKind::file) return std::nullopt;
        return fileStore_.loadSidecar(token, workspaceID_);
    }

    const CanvasFileStore& fileStore_;
    const UUID& workspaceID_;
    const CanvasActor& adoptingAs_;
    const fs::path directory_;
    std::map<std::string, FileKind> kinds_;
    /// Normalised names that scenes are going to have.
    std::set<std::string> taken_;
    CanvasMigrationDiscovery found_;
};

}  // namespace

CanvasMigrationDiscovery CanvasMigrationDiscovery::discover(
    const CanvasFileStore& fileStore, const UUID& workspaceID, const CanvasActor& adoptingAs,
    const std::function<bool(const std::string& token)>& isOwnedByLog) {
    return Search(fileStore, workspaceID, adoptingAs).run(isOwnedByLog);
}

}  // namespace tarvo
