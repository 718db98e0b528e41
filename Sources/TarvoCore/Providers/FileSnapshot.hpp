#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvo {

/// What the planners see of the files that they plan for. Nothing here fails: what cannot be read has no
/// text.
struct FileSnapshot {
    FileSnapshot() = default;
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;
    virtual ~FileSnapshot();

    /// True when the name is taken, whatever it names; a link counts also when it leads nowhere.
    [[nodiscard]] virtual bool fileExists(const std::filesystem::path& at) const = 0;
    /// True for a directory, and for a link to one.
    [[nodiscard]] virtual bool directoryExists(const std::filesystem::path& at) const = 0;
    [[nodiscard]] virtual bool isSymlink(const std::filesystem::path& at) const = 0;
    /// The file as UTF-8, links followed; nothing when there is no such file or it is not such text. Good as
    /// long as the snapshot.
    [[nodiscard]] virtual std::optional<std::string_view> readFile(const std::filesystem::path& at) const = 0;
};

}  // namespace tarvo
