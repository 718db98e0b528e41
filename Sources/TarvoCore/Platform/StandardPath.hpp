#pragma once

#include <filesystem>

namespace tarvo {

/// The path absolute, without ".", "..", doubled slashes or one at its end. Lexical: nothing is looked up but
/// the working directory, for a relative path.
[[nodiscard]] std::filesystem::path standardPath(const std::filesystem::path& path);

/// The path with the links in it resolved as far as it exists; the standard path where they cannot be.
[[nodiscard]] std::filesystem::path resolvedPath(const std::filesystem::path& path);

}  // namespace tarvo
