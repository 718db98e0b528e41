#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "Platform/RootDirectory.hpp"
#include "Providers/FileSnapshot.hpp"

namespace tarvo {

/// The files below a directory, each as it was when it was first asked for: to see what has changed since,
/// make a new one. A file longer than `LiveFennimarkFileSystem::maxFileBytes` has no text, and neither has
/// what lies outside, nor a link that leads there: what another place holds shall not be copied in. For one
/// thread.
class LiveFileSnapshot final : public FileSnapshot {
  public:
    /// The root must outlive it.
    explicit LiveFileSnapshot(const RootDirectory& root) : root_(root) {}

    [[nodiscard]] bool fileExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool directoryExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool isSymlink(const std::filesystem::path& at) const override;
    [[nodiscard]] std::optional<std::string_view> readFile(const std::filesystem::path& at) const override;

  private:
    struct Picture {
        bool exists = false;
        bool isLink = false;
        bool isDirectory = false;
        std::optional<std::string> text{};
    };
    [[nodiscard]] Picture take(const std::filesystem::path& at) const;
    [[nodiscard]] std::optional<std::string> textWithin(const std::filesystem::path& at) const;
    [[nodiscard]] const Picture& picture(const std::filesystem::path& at) const;

    const RootDirectory& root_;
    mutable std::unordered_map<std::string, Picture> pictures_;
};

}  // namespace tarvo
