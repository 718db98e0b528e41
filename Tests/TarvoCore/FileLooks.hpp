#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>

#include "Platform/Files.hpp"

namespace tarvo {

/// More bytes than a test writes to a file.
inline constexpr std::size_t plenty = 1 << 20;

/// The permissions of what stands at the path itself; 0 when nothing does.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

inline std::size_t entryCount(const std::filesystem::path& directory) {
    return listDirectory(directory).value().size();
}

}  // namespace tarvo
