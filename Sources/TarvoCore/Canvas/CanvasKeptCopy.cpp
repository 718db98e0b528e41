#include "Canvas/CanvasKeptCopy.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "Canvas/Events/CanvasStoreLayout.hpp"

namespace tarvo {

Result<CanvasKeptCopy, FileError> CanvasKeptCopy::keep(const std::filesystem::path& directory,
                                                       std::string_view token, std::string_view infix,
                                                       std::string_view bytes) {
    const auto prefix = std::string(token) + std::string(infix);
    std::filesystem::path path;
    for (int number = 1; number <= maxNumber; ++number) {
        path = directory / (prefix + std::to_string(number) + std::string(CanvasStoreLayout::copyExtension));
        if (kindAt(path) == std::filesystem::file_type::not_found) {
            if (auto written = writeFileAtomically(path, bytes); !written) return failure(written.error());
            return CanvasKeptCopy{std::move(path), true};
        }
        std::error_code unknown;
        const auto byteCount = std::filesystem::file_size(path, unknown);
        if (unknown || byteCount != bytes.size()) continue;
        if (const auto earlier = readFile(path, bytes.size()); earlier && *earlier == bytes)
            return CanvasKeptCopy{std::move(path), false};
    }
    return failure(FileError{"create", path.native(), EEXIST});
}

}  // namespace tarvo
