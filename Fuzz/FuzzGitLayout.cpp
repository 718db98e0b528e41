// Whatever git's files and its list say, a repository's layout is read without harm: every record has a path,
// and the same text gives the same records again. The input is the list, the ".git" file, the "gitdir" file,
// HEAD and the lock's reason, with an 0x01 byte between them.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MCP/Tools/MCPGitLayoutProbe.hpp"
#include "MCP/Tools/MCPWorktreeBindingProbe.hpp"
#include "Worktrees/GitPaths.hpp"
#include "Worktrees/WorktreeListParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 1 && parts.size() < 5) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    parts.resize(5);
    const auto records = WorktreeListParser::parse(parts[0]);
    for (const auto& record : records) {
        if (record.path.empty()) std::abort();
    }
    if (records != WorktreeListParser::parse(parts[0] + "\n\n")) std::abort();
    (void)unquotedGitPath(parts[0]);

    const std::string entry = "/r/.git/worktrees/x";
    const MCPGitLayoutFileSystem disk{
        .contents = [&](const std::string& path) -> std::optional<std::string> {
            if (path == "/w/.git") return parts[1];
            if (path == entry + "/gitdir") return parts[2];
            if (path.ends_with("/HEAD")) return parts[3];
            if (path == entry + "/locked") return parts[4];
            return std::nullopt;
        },
        .kind = [](const std::string& path) -> std::optional<MCPGitPathKind> {
            if (path == "/w/.git") return MCPGitPathKind::file;
            return path == "/r/.git" ? std::optional(MCPGitPathKind::directory) : std::nullopt;
        },
        .entries =
            [&](const std::string& path) {
                return path == "/r/.git/worktrees" ? std::vector<std::string>{"x"}
                                                   : std::vector<std::string>();
            },
        .canonicalize = [](const std::string& path) { return path; },
    };
    if (const auto location = MCPGitLayoutProbe::locate("/w/deep/er", disk)) {
        if (!location->isLinkedWorktree || location->worktreePath != "/w" || location->repositoryPath.empty())
            std::abort();
    }
    const auto worktrees = MCPGitLayoutProbe::worktrees("/r", disk);
    if (worktrees.empty() || !worktrees.front().isMainCheckout) std::abort();
    for (const auto& worktree : worktrees) {
        if (!worktree.path.starts_with('/') || worktree.path.find('\0') != std::string::npos) std::abort();
        if (worktree.lockReason && (!worktree.isLocked || worktree.lockReason->empty())) std::abort();
    }
    if (const auto binding = MCPWorktreeBindingProbe::binding("/w/", disk.contents)) {
        if (binding->worktreePath != "/w") std::abort();
    }
    return 0;
}
