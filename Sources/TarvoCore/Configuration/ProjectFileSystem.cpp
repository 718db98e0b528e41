#include "Configuration/ProjectFileSystem.hpp"

#include <utility>

#include "Text/UTF8.hpp"

namespace tarvo {

std::optional<std::string> ProjectFileSystem::readFile(const std::filesystem::path& path) const {
    const auto name = root_.relative(path);
    if (!name) return disk_.readFile(path);
    const auto file = root_.openFileWithin(*name);
    auto bytes = file ? file->read(LiveFennimarkFileSystem::maxFileBytes) : failure(file.error());
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return *std::move(bytes);
}

}  // namespace tarvo
