#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

enum class MCPGitPathKind { file, directory };

/// What is read of git's bookkeeping files. Nothing here fails or blocks: what cannot be read is absent.
struct MCPGitLayoutFileSystem {
    /// No bookkeeping file of git's is longer; one that is counts as unreadable.
    static constexpr std::size_t maxFileBytes = std::size_t{64} << 10;
    static constexpr std::size_t maxEntries = 10'000;

    std::function<std::optional<std::string>(const std::string& path)> contents;
    /// Links followed; absent for what is neither, and for what is missing.
    std::function<std::optional<MCPGitPathKind>(const std::string& path)> kind;
    /// The names in a directory, in no order to rely on.
    std::function<std::vector<std::string>(const std::string& path)> entries;
    /// Without links as far as the path exists.
    std::function<std::string(const std::string& path)> canonicalize;

    /// The real disk. Of a directory with more names than `maxEntries` the first by their bytes are given.
    [[nodiscard]] static MCPGitLayoutFileSystem live();
    /// The same file system with every answer remembered, for the time of one answer to an agent.
    [[nodiscard]] MCPGitLayoutFileSystem remembering() const;
};

}  // namespace tarvo
