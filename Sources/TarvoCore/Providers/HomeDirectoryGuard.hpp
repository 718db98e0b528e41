#pragma once

#include <filesystem>

namespace tarvo {

/// Keeps what belongs into a project out of the home directory.
namespace HomeDirectoryGuard {

/// Whether `path` is `home` or a directory that `home` lies in. Both absolute; lexical, so links are not seen
/// through.
[[nodiscard]] bool isHomeOrAncestor(const std::filesystem::path& path, const std::filesystem::path& home);

}  // namespace HomeDirectoryGuard
}  // namespace tarvo
