#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Canvas/CanvasDerivationOutcome.hpp"
#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasElement.hpp"

namespace tarvo {

/// The scene file that a canvas of the event log has beside it, for any program that opens such files.
namespace CanvasPortableDocument {

/// The scene at the path, a fresh one without elements where there is none; nothing when it cannot be read.
[[nodiscard]] std::optional<CanvasDocument> present(const std::filesystem::path& at);

/// Asked before a file is written over: what it holds, and its bytes. A trouble leaves the file as it is.
using Objection = std::function<std::optional<CanvasRepairTask::Kind>(const CanvasDocument& present,
                                                                      const std::string& bytes)>;

/// Puts the elements into the scene file, whose other members stay. A file that has them already is not
/// written again, and one that is there and cannot be read is left alone.
[[nodiscard]] CanvasDerivationOutcome write(const CanvasElementList& elements,
                                            const std::filesystem::path& to, const Objection& objection);

}  // namespace CanvasPortableDocument
}  // namespace tarvo
