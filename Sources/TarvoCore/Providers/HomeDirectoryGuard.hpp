#pragma once

#include <filesystem>

namespace tarvo {

/// Keeps what belongs into a project out of the home directory.
namespace HomeDirectoryGuard {

/// Whether `path` is `home` or a directory that `home` lies in. Lexical, so links are not seen through. No
/// path is the home of one who has none, the empty path.
[[nodiscard]] bool isHomeOrAncestor(const std::filesystem::path& path, const std::filesystem::path& home);

}  // namespace HomeDirectoryGuard
}  // namespace tarvo
