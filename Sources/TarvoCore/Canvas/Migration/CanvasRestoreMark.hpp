#pragma once

#include <string>

#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The sign that a restore has begun to move files and has not ended: `.migration/restoring`. That something
/// is there says it all; what is in it is for a person who comes upon it.
namespace CanvasRestoreMark {

/// Also when that cannot be told.
[[nodiscard]] bool isThere(const CanvasMigrationLayout& layout);
[[nodiscard]] Result<void, FileError> set(const CanvasMigrationLayout& layout, const UUID& workspaceID);
/// One that is not there is no failure.
[[nodiscard]] Result<void, FileError> remove(const CanvasMigrationLayout& layout);

/// What it means and the command that ends it, without a full stop.
[[nodiscard]] std::string words(const UUID& workspaceID);

}  // namespace CanvasRestoreMark
}  // namespace tarvo
