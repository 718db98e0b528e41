#include "Providers/InMemoryFileSnapshot.hpp"

#include <cstddef>

#include "Text/UTF8.hpp"

namespace tarvo {

bool InMemoryFileSnapshot::fileExists(const std::filesystem::path& at) const {
    return files.contains(at) || directories.contains(at) || symlinks.contains(at);
}

bool InMemoryFileSnapshot::directoryExists(const std::filesystem::path& at) const {
    const auto end = destination(at);
    return end && directories.contains(*end);
}

bool InMemoryFileSnapshot::isSymlink(const std::filesystem::path& at) const {
    return symlinks.contains(at);
}

std::optional<std::string_view> InMemoryFileSnapshot::readFile(const std::filesystem::path& at) const {
    const auto end = destination(at);
    if (!end) return std::nullopt;
    const auto file = files.find(*end);
    if (file == files.end() || !isValidUTF8(file->second)) return std::nullopt;
    return file->second;
}

std::optional<std::filesystem::path> InMemoryFileSnapshot::destination(std::filesystem::path at) const {
    for (std::size_t passed = 0; passed <= symlinks.size(); ++passed) {
        const auto link = symlinks.find(at);
        if (link == symlinks.end()) return at;
        at = (at.parent_path() / link->second).lexically_normal();
    }
    return std::nullopt;
}

}  // namespace tarvo
