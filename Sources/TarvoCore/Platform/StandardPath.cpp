#include "Platform/StandardPath.hpp"

#include <system_error>

namespace tarvo {

std::filesystem::path standardPath(const std::filesystem::path& path) {
    std::error_code unknown;
    const auto absolute = path.is_absolute() ? path : std::filesystem::current_path(unknown) / path;
    auto normal = absolute.lexically_normal();
    return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

}  // namespace tarvo
