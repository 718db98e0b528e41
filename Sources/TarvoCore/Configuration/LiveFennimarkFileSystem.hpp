#pragma once

#include <cstddef>

#include "Configuration/FennimarkFileSystem.hpp"

namespace tarvo {

/// The configuration on the disk. Listings skip hidden entries, are sorted by full path, and are empty when
/// the directory cannot be read. An entry that is not known to be a directory counts as a file; so does a
/// link, whatever it points to.
struct LiveFennimarkFileSystem final : FennimarkFileSystem {
    /// A longer file reads as nothing.
    static constexpr std::size_t maxFileBytes = std::size_t{64} << 20;

    [[nodiscard]] bool directoryExists(const std::filesystem::path& path) const override;
    [[nodiscard]] bool fileExists(const std::filesystem::path& path) const override;
    [[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path) const override;
    [[nodiscard]] std::vector<std::filesystem::path> listFiles(
        const std::filesystem::path& in) const override;
    [[nodiscard]] std::vector<std::filesystem::path> listDirectories(
        const std::filesystem::path& in) const override;
};

}  // namespace tarvo
