#include "Configuration/ProjectFileSystem.hpp"

#include <utility>

#include "Text/UTF8.hpp"

namespace tarvo {

std::optional<std::string> ProjectFileSystem::readFile(const std::filesystem::path& path) const {
    const auto name = root_.relative(path);
    if (!name) return disk_.readFile(path);
    const auto file = root_.openFileWithin(*name);
    auto bytes = file ? file->read(LiveFennimarkFileSystem::maxFileBytes) : failure(file.error());
    return bytes ? validUTF8(*std::move(bytes)) : std::nullopt;
}

}  // namespace tarvo
