#include "Platform/StandardPath.hpp"

#include <system_error>

namespace tarvo {

std::filesystem::path standardPath(const std::filesystem::path& path) {
    std::error_code unknown;
    auto absolute = path.is_absolute() ? path : std::filesystem::current_path(unknown) / path;
    if (unknown) absolute = std::filesystem::path("/") / path;
    auto normal = absolute.lexically_normal();
    return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

std::filesystem::path resolvedPath(const std::filesystem::path& path) {
    std::error_code failed;
    auto resolved = std::filesystem::weakly_canonical(path, failed);
    return failed ? standardPath(path) : resolved;
}

}  // namespace tarvo
