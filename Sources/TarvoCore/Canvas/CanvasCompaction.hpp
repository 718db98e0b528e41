#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The steps by which a log is put away and a snapshot takes its place. The canvas id must make a file name,
/// and its log must be closed where it is moved.
namespace CanvasCompaction {

/// Writes the snapshot as a whole.
[[nodiscard]] Result<void, FileError> writeSnapshot(const std::filesystem::path& root,
                                                    const std::string& canvasID, const UUID& workspaceID,
                                                    const CanvasProjection& projection);

/// Moves the current log into the archive, in the place of one of the same name.
[[nodiscard]] Result<void, FileError> rotateLog(const std::filesystem::path& root,
                                                const std::string& canvasID, const UUID& workspaceID,
                                                std::int64_t firstSeq, std::int64_t lastSeq);

/// Deletes the canvas's oldest rotated logs until the rest fits the budget, but none that goes beyond what
/// the snapshot holds.
void enforceArchiveBudget(const std::filesystem::path& root, const std::string& canvasID,
                          const UUID& workspaceID, std::int64_t snapshotUpToSeq, std::uint64_t budgetBytes);

}  // namespace CanvasCompaction
}  // namespace tarvo
