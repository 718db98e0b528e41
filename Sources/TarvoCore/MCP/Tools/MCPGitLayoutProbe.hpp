#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "JSON/JSONValue.hpp"
#include "MCP/Tools/MCPGitLayoutFileSystem.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Where a directory belongs to. Both paths without links.
struct MCPGitRepositoryLocation {
    /// The main checkout.
    std::string repositoryPath{};
    std::string worktreePath{};
    bool isLinkedWorktree = false;

    bool operator==(const MCPGitRepositoryLocation&) const = default;
};

enum class MCPGitDiscoveryFailure { notAGitWorkingTree, unreadableGitPointer, unsupportedGitLayout };

template <>
inline constexpr auto wire<MCPGitDiscoveryFailure> =
    words<MCPGitDiscoveryFailure>({{MCPGitDiscoveryFailure::notAGitWorkingTree, "not_a_git_working_tree"},
                                   {MCPGitDiscoveryFailure::unreadableGitPointer, "unreadable_git_pointer"},
                                   {MCPGitDiscoveryFailure::unsupportedGitLayout, "unsupported_git_layout"}});

/// A worktree as git's own files record it.
struct MCPWorktreeRecord {
    std::string path{};
    /// The name of its entry in the repository; absent for the main checkout.
    std::optional<std::string> name{};
    /// Absent for a detached head.
    std::optional<std::string> branch{};
    bool isMainCheckout = false;
    bool isLocked = false;
    std::optional<std::string> lockReason{};
    /// Whether its directory is there.
    bool isPresent = false;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPWorktreeRecord&) const = default;
};

/// Reads the layout of repositories from their bookkeeping files, without git. The files are anybody's to
/// write: paths in them are told and never opened, but for the fixed names beneath a ".git".
namespace MCPGitLayoutProbe {

/// How far up a directory's parents a ".git" is looked for.
inline constexpr std::size_t maxParents = 128;
/// How many worktrees of one repository are told beside its main checkout.
inline constexpr std::size_t maxWorktrees = 1000;

/// Looks for a ".git" in the directory and in those above it.
[[nodiscard]] Result<MCPGitRepositoryLocation, MCPGitDiscoveryFailure> locate(
    const std::string& directory, const MCPGitLayoutFileSystem& filesystem);
/// The main checkout first, then the others by the names of their entries, the first `maxWorktrees` of them.
[[nodiscard]] std::vector<MCPWorktreeRecord> worktrees(const std::string& inRepository,
                                                       const MCPGitLayoutFileSystem& filesystem);

/// The checkout that the text of an entry's "gitdir" file tells.
[[nodiscard]] std::string checkoutPath(std::string_view fromGitdirFile);
/// The repository that a git directory "REPOSITORY/.git/worktrees/NAME" belongs to; nothing for a path of
/// another form.
[[nodiscard]] std::optional<std::string> repositoryPath(std::string_view fromGitDir);
/// The path in a ".git" file, which is a pointer to a git directory; nothing for one that is none.
[[nodiscard]] std::optional<std::string> gitDirPointer(std::string_view gitFile);
/// The branch in the text of a HEAD file; nothing for a detached head.
[[nodiscard]] std::optional<std::string> parseHead(std::string_view text);

}  // namespace MCPGitLayoutProbe
}  // namespace tarvo
