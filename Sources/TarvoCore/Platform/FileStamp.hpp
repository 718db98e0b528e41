#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvo {

/// What tells a file from the one that was at its path before, without reading it: a file that was replaced
/// or written since has another. Links are followed.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t byteCount = 0;
    /// Nanoseconds since 1970, as exact as the file system keeps them.
    std::int64_t changedAtNS = 0;

    /// Nothing when there is no file, or none that can be looked at.
    [[nodiscard]] static std::optional<FileStamp> of(const std::filesystem::path& file);

    bool operator==(const FileStamp&) const = default;
};

}  // namespace tarvo
