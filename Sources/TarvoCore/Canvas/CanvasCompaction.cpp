#include "Canvas/CanvasCompaction.hpp"

#include "Canvas/Events/CanvasEventLog.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"

namespace tarvo {

Result<void, FileError> CanvasCompaction::writeSnapshot(const std::filesystem::path& root,
                                                        const std::string& canvasID, const UUID& workspaceID,
                                                        const CanvasProjection& projection) {
    const auto text =
        encodeJSON(CanvasSnapshot{CanvasSnapshot::currentVersion, canvasID, workspaceID, projection});
    return writeFileAtomically(*CanvasStoreLayout::snapshotURL(root, canvasID, workspaceID), text);
}

Result<void, FileError> CanvasCompaction::rotateLog(const std::filesystem::path& root,
                                                    const std::string& canvasID, const UUID& workspaceID,
                                                    std::int64_t firstSeq, std::int64_t lastSeq) {
    return createDirectories(CanvasStoreLayout::archiveDirectory(root, workspaceID)).and_then([&] {
        return renameFile(*CanvasEventLog::url(root, canvasID, workspaceID),
                          *CanvasStoreLayout::archiveURL(root, canvasID, workspaceID, firstSeq, lastSeq));
    });
}

void CanvasCompaction::enforceArchiveBudget(const std::filesystem::path& root, const std::string& canvasID,
                                            const UUID& workspaceID, std::int64_t snapshotUpToSeq,
                                            std::uint64_t budgetBytes) {
    const auto files = CanvasStoreLayout::archiveFiles(root, canvasID, workspaceID);
    std::uint64_t total = 0;
    for (const auto& file : files) total += file.byteCount;
    for (const auto& file : files) {
        if (total <= budgetBytes) return;
        const bool isCovered = file.lastSeq && *file.lastSeq <= snapshotUpToSeq;
        if (isCovered && removeFile(file.url)) total -= file.byteCount;
    }
}

}  // namespace tarvo
