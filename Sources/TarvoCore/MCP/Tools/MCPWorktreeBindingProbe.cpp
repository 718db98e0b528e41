#include "MCP/Tools/MCPWorktreeBindingProbe.hpp"

#include <filesystem>

#include "MCP/Tools/MCPGitLayoutProbe.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

std::optional<std::string> MCPWorktreeBindingProbe::normalizedDirectory(std::string_view path) {
    path = trimmed(path);
    if (!path.starts_with('/')) return std::nullopt;
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return std::string(path);
}

std::optional<std::string> MCPWorktreeBindingProbe::parseGitFile(std::string_view text,
                                                                 const std::string& directory) {
    auto pointer = MCPGitLayoutProbe::gitDirPointer(text);
    if (!pointer || pointer->starts_with('/')) return pointer;
    return (std::filesystem::path(directory) / *pointer).lexically_normal().native();
}

std::optional<MCPWorktreeBinding> MCPWorktreeBindingProbe::binding(const std::string& forWorkingDirectory,
                                                                   const ReadFile& readFile) {
    const auto directory = normalizedDirectory(forWorkingDirectory);
    if (!directory) return std::nullopt;
    const auto git = *directory == "/" ? std::string("/.git") : *directory + "/.git";
    const auto branchIn = [](const std::optional<std::string>& head) {
        return head ? MCPGitLayoutProbe::parseHead(*head) : std::nullopt;
    };
    if (const auto text = readFile(git)) {
        const auto gitDirectory = parseGitFile(*text, *directory);
        if (!gitDirectory) return std::nullopt;
        return MCPWorktreeBinding{*directory, MCPGitLayoutProbe::repositoryPath(*gitDirectory),
                                  branchIn(readFile(*gitDirectory + "/HEAD"))};
    }
    const auto head = readFile(git + "/HEAD");
    if (!head) return std::nullopt;
    return MCPWorktreeBinding{*directory, *directory, branchIn(head)};
}

}  // namespace tarvo
