#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Providers/FileSnapshot.hpp"

namespace tarvo {

/// Tells the files that are generated as a whole from those that a person wrote.
namespace ManagedArtifact {

/// What may be done about a generated file's place.
enum class Disposition {
    create,
    overwriteManaged,
    /// A person's own file: it stays.
    skipUserFile,
};

/// Whether a line of the text begins, after spaces and tabs, as the managed header does. No text is not
/// managed.
[[nodiscard]] bool isManaged(std::optional<std::string_view> text);

/// A link may be replaced: nothing that a person wrote stands in it.
[[nodiscard]] Disposition disposition(const std::filesystem::path& forTarget, const FileSnapshot& snapshot);

}  // namespace ManagedArtifact
}  // namespace tarvo
