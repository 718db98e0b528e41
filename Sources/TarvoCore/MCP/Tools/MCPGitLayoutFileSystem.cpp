#include "MCP/Tools/MCPGitLayoutFileSystem.hpp"

#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"

namespace tarvo {
namespace {

template <class Answer>
auto remembered(std::function<Answer(const std::string&)> ask) {
    auto known = std::make_shared<std::unordered_map<std::string, Answer>>();
    return [ask = std::move(ask), known](const std::string& path) -> Answer {
        const auto found = known->find(path);
        return found != known->end() ? found->second : known->emplace(path, ask(path)).first->second;
    };
}

}  // namespace

MCPGitLayoutFileSystem MCPGitLayoutFileSystem::live() {
    return {
        .contents = [](const std::string& path) -> std::optional<std::string> {
            auto bytes = readFile(path, maxFileBytes);
            if (!bytes) return std::nullopt;
            return *std::move(bytes);
        },
        .kind = [](const std::string& path) -> std::optional<MCPGitPathKind> {
            std::error_code failed;
            switch (std::filesystem::status(path, failed).type()) {
                case std::filesystem::file_type::regular:
                    return MCPGitPathKind::file;
                case std::filesystem::file_type::directory:
                    return MCPGitPathKind::directory;
                default:
                    return std::nullopt;
            }
        },
        .entries = [](const std::string& path) -> std::vector<std::string> {
            std::vector<std::string> names;
            const auto listed = listDirectory(path);
            if (!listed) return names;
            for (const auto& entry : *listed) {
                if (names.size() == maxEntries) break;
                names.push_back(entry.name);
            }
            return names;
        },
        .canonicalize = [](const std::string& path) { return resolvedPath(path).native(); },
    };
}

MCPGitLayoutFileSystem MCPGitLayoutFileSystem::remembering() const {
    return {.contents = remembered(contents),
            .kind = remembered(kind),
            .entries = remembered(entries),
            .canonicalize = remembered(canonicalize)};
}

}  // namespace tarvo
