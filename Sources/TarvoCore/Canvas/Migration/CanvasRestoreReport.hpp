#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/Migration/CanvasMigrationFailure.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"

namespace tarvo {

/// What a return to the files of the backup did.
struct CanvasRestoreReport {
    std::size_t filesRestored = 0;
    std::size_t filesSetAside = 0;
    /// Where they are now; absent when there were none.
    std::optional<std::filesystem::path> setAsidePath;
    std::vector<CanvasMigrationFailure> failures;
    bool didRestore = false;
    /// The workspace's engine afterwards.
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;

    /// One sentence for a person; the failures are only counted.
    [[nodiscard]] std::string summary() const;

    bool operator==(const CanvasRestoreReport&) const = default;
};

}  // namespace tarvo
