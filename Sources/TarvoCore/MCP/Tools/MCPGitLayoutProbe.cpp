#include "MCP/Tools/MCPGitLayoutProbe.hpp"

#include <algorithm>
#include <filesystem>

#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

/// "/" has no slash of its own in front of what is in it.
std::string below(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.ends_with('/')) path += '/';
    return path.append(name);
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutSlashAtEnd(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

std::optional<std::string> branchAt(const std::string& headFile, const MCPGitLayoutFileSystem& filesystem) {
    const auto text = filesystem.contents(headFile);
    return text ? MCPGitLayoutProbe::parseHead(*text) : std::nullopt;
}

Result<MCPGitRepositoryLocation, MCPGitDiscoveryFailure> followPointer(
    const std::string& directory, const MCPGitLayoutFileSystem& filesystem) {
    const auto text = filesystem.contents(below(directory, ".git"));
    const auto pointer = text ? MCPGitLayoutProbe::gitDirPointer(*text) : std::nullopt;
    if (!pointer) return failure(MCPGitDiscoveryFailure::unreadableGitPointer);
    // git also writes pointers that count from the checkout.
    const auto gitDirectory = pointer->starts_with('/')
                                  ? *pointer
                                  : (std::filesystem::path(directory) / *pointer).lexically_normal().native();
    const auto repository = MCPGitLayoutProbe::repositoryPath(gitDirectory);
    if (!repository) return failure(MCPGitDiscoveryFailure::unsupportedGitLayout);
    return MCPGitRepositoryLocation{filesystem.canonicalize(*repository), filesystem.canonicalize(directory),
                                    true};
}

}  // namespace

JSONObject MCPWorktreeRecord::wireForm() const {
    return {{"path", path},
            {"name", JSONValue::optional(name)},
            {"branch", JSONValue::optional(branch)},
            {"isMainCheckout", isMainCheckout},
            {"isLocked", isLocked},
            {"lockReason", JSONValue::optional(lockReason)},
            {"isPresent", isPresent},
            {"isDetachedHead", !branch.has_value()}};
}

Result<MCPGitRepositoryLocation, MCPGitDiscoveryFailure> MCPGitLayoutProbe::locate(
    const std::string& directory, const MCPGitLayoutFileSystem& filesystem) {
    auto current = withoutSlashAtEnd(directory);
    if (!current.starts_with('/')) return failure(MCPGitDiscoveryFailure::notAGitWorkingTree);
    for (std::size_t steps = 0; steps <= maxParents; ++steps) {
        const auto kind = filesystem.kind(below(current, ".git"));
        if (kind == MCPGitPathKind::directory) {
            const auto path = filesystem.canonicalize(current);
            return MCPGitRepositoryLocation{path, path, false};
        }
        if (kind == MCPGitPathKind::file) return followPointer(current, filesystem);
        if (current == "/") break;
        current = parentOf(current);
    }
    return failure(MCPGitDiscoveryFailure::notAGitWorkingTree);
}

std::vector<MCPWorktreeRecord> MCPGitLayoutProbe::worktrees(const std::string& inRepository,
                                                            const MCPGitLayoutFileSystem& filesystem) {
    const auto gitDirectory = below(inRepository, ".git");
    const auto isDirectory = [&](const std::string& path) {
        return filesystem.kind(path) == MCPGitPathKind::directory;
    };
    std::vector<MCPWorktreeRecord> records{{.path = inRepository,
                                            .branch = branchAt(below(gitDirectory, "HEAD"), filesystem),
                                            .isMainCheckout = true,
                                            .isPresent = isDirectory(inRepository)}};
    const auto entries = below(gitDirectory, "worktrees");
    auto names = filesystem.entries(entries);
    std::sort(names.begin(), names.end());
    if (names.size() > maxWorktrees) names.resize(maxWorktrees);
    for (auto& name : names) {
        const auto entry = below(entries, name);
        const auto pointer = filesystem.contents(below(entry, "gitdir"));
        // An entry that git has not finished, or that no one can read, tells no checkout.
        if (!pointer || pointer->find('\0') != std::string::npos) continue;
        auto path = checkoutPath(*pointer);
        if (path.empty()) continue;
        if (!path.starts_with('/')) path = (std::filesystem::path(entry) / path).lexically_normal().native();
        MCPWorktreeRecord record{.path = std::move(path),
                                 .name = std::move(name),
                                 .branch = branchAt(below(entry, "HEAD"), filesystem)};
        // A reason that is too long to be read, or that may not be, locks all the same.
        const auto lock = below(entry, "locked");
        const auto reason = filesystem.contents(lock);
        record.isLocked = reason || filesystem.kind(lock);
        if (reason && !isBlank(*reason)) record.lockReason = std::string(trimmed(*reason));
        record.isPresent = isDirectory(record.path);
        records.push_back(std::move(record));
    }
    return records;
}

std::string MCPGitLayoutProbe::checkoutPath(std::string_view fromGitdirFile) {
    constexpr std::string_view suffix = "/.git";
    auto path = trimmed(fromGitdirFile);
    if (path.ends_with(suffix)) path.remove_suffix(suffix.size());
    return std::string(path);
}

std::optional<std::string> MCPGitLayoutProbe::repositoryPath(std::string_view fromGitDir) {
    // From the back: the name, "worktrees", ".git"; what is left is the repository with a slash behind it.
    const auto takeLast = [&]() -> std::optional<std::string_view> {
        const auto slash = fromGitDir.rfind('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const auto part = fromGitDir.substr(slash + 1);
        fromGitDir = fromGitDir.substr(0, slash);
        return part;
    };
    while (fromGitDir.ends_with('/')) fromGitDir.remove_suffix(1);
    const auto name = takeLast();
    if (!name || name->empty() || *name == "." || *name == "..") return std::nullopt;
    if (takeLast() != "worktrees" || takeLast() != ".git") return std::nullopt;
    if (fromGitDir.empty()) return "/";
    return std::string(fromGitDir);
}

std::optional<std::string> MCPGitLayoutProbe::gitDirPointer(std::string_view gitFile) {
    constexpr std::string_view prefix = "gitdir:";
    auto text = trimmed(gitFile);
    if (!text.starts_with(prefix) ||
        text.find_first_of(std::string_view("\0\n", 2)) != std::string_view::npos)
        return std::nullopt;
    text = trimmed(text.substr(prefix.size()));
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::optional<std::string> MCPGitLayoutProbe::parseHead(std::string_view text) {
    constexpr std::string_view prefix = "ref:";
    constexpr std::string_view branches = "refs/heads/";
    text = trimmed(text);
    if (!text.starts_with(prefix)) return std::nullopt;
    text = trimmed(text.substr(prefix.size()));
    if (!text.starts_with(branches) || text.size() == branches.size()) return std::nullopt;
    return std::string(text.substr(branches.size()));
}

}  // namespace tarvo
