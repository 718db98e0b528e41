#include "Canvas/Migration/CanvasMigrationLayout.hpp"

#include <cerrno>
#include <cstddef>
#include <string>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"

namespace tarvo {

namespace fs = std::filesystem;

CanvasMigrationLayout::CanvasMigrationLayout(const fs::path& root, const UUID& workspaceID)
    : workspace_(CanvasStoreLayout::workspaceDirectory(root, workspaceID)) {}

Result<void, FileError> CanvasMigrationLayout::makeDirectory() const {
    if (kindAt(directory()) == fs::file_type::symlink)
        return failure(FileError{"create directory", directory().native(), ENOTDIR});
    return createDirectories(directory());
}

Result<fs::path, FileError> CanvasMigrationLayout::nextSupersededDirectory() const {
    if (auto made = makeDirectory(); !made) return failure(made.error());
    for (std::size_t n = 1;; ++n) {
        auto next = directory() / ("superseded-" + std::to_string(n));
        if (const auto kind = kindAt(next); kind != fs::file_type::not_found && kind != fs::file_type::none)
            continue;
        if (auto made = createDirectories(next); !made) return failure(made.error());
        return next;
    }
}

void CanvasMigrationLayout::removeUnfinishedWrites() const {
    for (const auto& each : {workspace_, workspace_ / CanvasStoreLayout::archiveDirectoryName, directory()})
        tarvo::removeUnfinishedWrites(each);
}

bool CanvasMigrationLayout::isExcludedFromBackup(std::string_view name) {
    return name == directoryName || name == selectionName || name == CanvasFileStore::trashDirectoryName;
}

}  // namespace tarvo
