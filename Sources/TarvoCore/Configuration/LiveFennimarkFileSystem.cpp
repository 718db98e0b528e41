#include "Configuration/LiveFennimarkFileSystem.hpp"

#include <system_error>
#include <utility>

#include "Platform/Files.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& directory,
                                                  bool wantsDirectories) {
    std::vector<std::filesystem::path> paths;
    const auto entries = listDirectory(directory);
    if (!entries) return paths;
    // Put together as text, a path is taken apart once and not once for each of its halves.
    const auto prefix = (directory / "").native();
    for (const auto& entry : *entries) {
        if (entry.name.front() == '.' || (entry.kind == FileKind::directory) != wantsDirectories) continue;
        paths.emplace_back(prefix + entry.name);
    }
    return paths;
}

}  // namespace

bool LiveFennimarkFileSystem::directoryExists(const std::filesystem::path& path) const {
    return tarvo::directoryExists(path);
}

bool LiveFennimarkFileSystem::fileExists(const std::filesystem::path& path) const {
    if (path.native().find('\0') != std::string::npos) return false;
    std::error_code failed;
    if (std::filesystem::exists(path, failed)) return true;
    // A link that leads round in a circle is there, even though nothing can be reached through it.
    return failed == std::errc::too_many_symbolic_link_levels &&
           std::filesystem::is_symlink(std::filesystem::symlink_status(path, failed));
}

std::optional<std::string> LiveFennimarkFileSystem::readFile(const std::filesystem::path& path) const {
    auto bytes = tarvo::readFile(path, maxFileBytes);
    return bytes ? validUTF8(*std::move(bytes)) : std::nullopt;
}

std::vector<std::filesystem::path> LiveFennimarkFileSystem::listFiles(const std::filesystem::path& in) const {
    return visibleEntries(in, false);
}

std::vector<std::filesystem::path> LiveFennimarkFileSystem::listDirectories(
    const std::filesystem::path& in) const {
    return visibleEntries(in, true);
}

}  // namespace tarvo
