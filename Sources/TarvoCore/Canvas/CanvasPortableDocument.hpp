#pragma once

#include <filesystem>
#include <optional>

#include "Canvas/CanvasDerivationOutcome.hpp"
#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasElement.hpp"

namespace tarvo {

/// The scene file that a canvas of the event log has beside it, for any program that opens such files.
namespace CanvasPortableDocument {

/// The scene at the path, a fresh one without elements where there is none; nothing when it cannot be read.
[[nodiscard]] std::optional<CanvasDocument> present(const std::filesystem::path& at);

/// Puts the elements into the scene file, whose other members stay. A file that has them already is not
/// written again, and one that is there and cannot be read is left alone.
[[nodiscard]] CanvasDerivationOutcome write(const CanvasElementList& elements,
                                            const std::filesystem::path& to);

}  // namespace CanvasPortableDocument
}  // namespace tarvo
