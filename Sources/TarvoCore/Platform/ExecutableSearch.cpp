#include "Platform/ExecutableSearch.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/Files.hpp"

namespace tarvo {

bool isExecutableFile(const std::filesystem::path& path) {
    return fileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::filesystem::path> searchPathDirectories(std::string_view searchPath) {
    std::vector<std::filesystem::path> directories;
    while (!searchPath.empty()) {
        const auto colon = std::min(searchPath.find(':'), searchPath.size());
        if (colon > 0) directories.emplace_back(searchPath.substr(0, colon));
        searchPath.remove_prefix(std::min(colon + 1, searchPath.size()));
    }
    return directories;
}

Result<std::filesystem::path, int> findExecutable(const std::string& name, std::string_view searchPath) {
    int code = ENOENT;
    for (const auto& directory : searchPathDirectories(searchPath)) {
        const auto candidate = directory / name;
        if (isExecutableFile(candidate)) return candidate;
        if (fileExists(candidate)) code = EACCES;
    }
    return failure(code);
}

}  // namespace tarvo
