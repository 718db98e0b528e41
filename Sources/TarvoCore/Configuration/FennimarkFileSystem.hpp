#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

/// What the configuration is read through, so that a snapshot in memory can stand in for the disk. Nothing
/// here fails: what cannot be read is not there. Implementations hold no state and serve any thread.
struct FennimarkFileSystem {
    FennimarkFileSystem() = default;
    FennimarkFileSystem(const FennimarkFileSystem&) = delete;
    FennimarkFileSystem& operator=(const FennimarkFileSystem&) = delete;
    virtual ~FennimarkFileSystem();

    /// True for a directory only.
    [[nodiscard]] virtual bool directoryExists(const std::filesystem::path& path) const = 0;
    /// True when the path exists, whatever it is: a directory, a FIFO, a link that leads round in a circle.
    [[nodiscard]] virtual bool fileExists(const std::filesystem::path& path) const = 0;
    /// The file as text, or nothing on any failure, broken UTF-8 included.
    [[nodiscard]] virtual std::optional<std::string> readFile(const std::filesystem::path& path) const = 0;
    /// The entries directly inside the directory that are no directories.
    [[nodiscard]] virtual std::vector<std::filesystem::path> listFiles(
        const std::filesystem::path& in) const = 0;
    /// The directories directly inside the directory.
    [[nodiscard]] virtual std::vector<std::filesystem::path> listDirectories(
        const std::filesystem::path& in) const = 0;

    /// Whether the mark of a project's root is there, a file or a directory.
    [[nodiscard]] bool markerExists(const std::filesystem::path& path) const;

    /// The disk.
    [[nodiscard]] static const FennimarkFileSystem& live();
};

}  // namespace tarvo
