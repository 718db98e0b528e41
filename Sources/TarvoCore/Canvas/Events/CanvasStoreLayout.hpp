#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UUID.hpp"

namespace tarvo {

/// Where the files of a canvas store lie below its root.
namespace CanvasStoreLayout {

inline constexpr std::string_view snapshotSuffix = ".snapshot.json";
inline constexpr std::string_view sidecarSuffix = ".tarvo.json";
inline constexpr std::string_view archiveDirectoryName = "archive";
/// In the names of copies of sidecars that could not be read, and of scenes that hold what no event tells.
inline constexpr std::string_view sidecarCopyInfix = ".tarvo.quarantine-";
inline constexpr std::string_view sceneCopyInfix = ".scene.quarantine-";
inline constexpr std::string_view copyExtension = ".json";

/// `<token>.tarvo.json`
[[nodiscard]] inline std::string sidecarName(std::string_view token) {
    return std::string(token) + std::string(sidecarSuffix);
}

/// A rotated log.
struct ArchiveFile {
    std::filesystem::path url;
    std::int64_t firstSeq = 0;
    std::uint64_t byteCount = 0;
    /// As the name tells it; absent when that is no number.
    std::optional<std::int64_t> lastSeq;

    bool operator==(const ArchiveFile&) const = default;
};

/// `<root>/<workspace>`, the workspace being the upper-case text of its UUID.
[[nodiscard]] std::filesystem::path workspaceDirectory(const std::filesystem::path& root,
                                                       const UUID& workspaceID);
[[nodiscard]] std::filesystem::path archiveDirectory(const std::filesystem::path& root,
                                                     const UUID& workspaceID);
/// `<token>.snapshot.json`; nothing when the id makes no file name.
[[nodiscard]] std::optional<std::filesystem::path> snapshotURL(const std::filesystem::path& root,
                                                               std::string_view canvasID,
                                                               const UUID& workspaceID);
/// `archive/<token>.events-<firstSeq>-<lastSeq>.jsonl`; nothing when the id makes no file name.
[[nodiscard]] std::optional<std::filesystem::path> archiveURL(const std::filesystem::path& root,
                                                              std::string_view canvasID,
                                                              const UUID& workspaceID, std::int64_t firstSeq,
                                                              std::int64_t lastSeq);

/// The first sequence number that a rotated log's name tells; nothing for every other name.
[[nodiscard]] std::optional<std::int64_t> firstSeq(std::string_view fromArchiveFilename,
                                                   std::string_view canvasToken);

/// The canvas's rotated logs by ascending first sequence number. Foreign files are left out, and so is one
/// whose size cannot be read.
[[nodiscard]] std::vector<ArchiveFile> archiveFiles(const std::filesystem::path& root,
                                                    std::string_view canvasID, const UUID& workspaceID);

/// The tokens of all canvases of the workspace that have a log, a snapshot or a sidecar, in order.
[[nodiscard]] std::vector<std::string> canvasTokens(const std::filesystem::path& root,
                                                    const UUID& workspaceID);

/// Every file that carries history of the canvas: its log, its quarantined tails, its snapshot and its
/// rotated logs, as far as they exist.
[[nodiscard]] std::vector<std::filesystem::path> historyFiles(const std::filesystem::path& root,
                                                              std::string_view canvasID,
                                                              const UUID& workspaceID);

/// The copies that were kept of the canvas's sidecars and scenes before those were written over.
[[nodiscard]] std::vector<std::filesystem::path> keptCopies(const std::filesystem::path& root,
                                                            std::string_view canvasID,
                                                            const UUID& workspaceID);

}  // namespace CanvasStoreLayout
}  // namespace tarvo
