#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Result.hpp"

namespace tarvo {

/// Whether the path leads to a regular file that we may run.
[[nodiscard]] bool isExecutableFile(const std::filesystem::path& path);

/// The directories of a search path, as `PATH` lists them with ":" between. Empty entries, which would mean
/// whatever directory the process stands in, count for nothing.
[[nodiscard]] std::vector<std::filesystem::path> searchPathDirectories(std::string_view searchPath);

/// The first program of that name in the search path that we may run. The error number tells why there is
/// none: ENOENT, or EACCES when there is one that we may not run.
[[nodiscard]] Result<std::filesystem::path, int> findExecutable(const std::string& name,
                                                                std::string_view searchPath);

}  // namespace tarvo
