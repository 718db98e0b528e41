#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "Providers/FileSnapshot.hpp"

namespace tarvo {

/// The files on the disk, each as it was when it was first asked for: to see what has changed since, make a
/// new one. A file longer than `LiveFennimarkFileSystem::maxFileBytes` has no text. For one thread.
struct LiveFileSnapshot final : FileSnapshot {
    [[nodiscard]] bool fileExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool directoryExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool isSymlink(const std::filesystem::path& at) const override;
    [[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& at) const override;

  private:
    struct Picture {
        bool exists = false;
        bool isLink = false;
        bool isDirectory = false;
        std::optional<std::string> text{};
    };
    [[nodiscard]] static Picture take(const std::filesystem::path& at);
    [[nodiscard]] const Picture& picture(const std::filesystem::path& at) const;

    mutable std::unordered_map<std::string, Picture> pictures_;
};

}  // namespace tarvo
