#include "Canvas/Migration/CanvasRestoreMark.hpp"

#include <cerrno>
#include <filesystem>

namespace tarvo {

bool CanvasRestoreMark::isThere(const CanvasMigrationLayout& layout) {
    return kindAt(layout.restoreMark()) != std::filesystem::file_type::not_found;
}

Result<void, FileError> CanvasRestoreMark::set(const CanvasMigrationLayout& layout, const UUID& workspaceID) {
    return layout.makeDirectory().and_then(
        [&] { return writeFileAtomically(layout.restoreMark(), words(workspaceID) + "\n"); });
}

Result<void, FileError> CanvasRestoreMark::remove(const CanvasMigrationLayout& layout) {
    auto removed = removeFile(layout.restoreMark());
    if (!removed && removed.error().code == ENOENT) return {};
    return removed;
}

std::string CanvasRestoreMark::words(const UUID& workspaceID) {
    return "a restore of this workspace from its backup was cut short: canvases may be missing or not as "
           "they were, and nothing can be changed until it is ended, with the host stopped: tarvo canvas "
           "restore " +
           workspaceID.text();
}

}  // namespace tarvo
