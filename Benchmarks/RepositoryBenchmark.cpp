// Telling an agent of its repositories and worktrees, beside only reading the bookkeeping files that this
// takes, each of them once: 200 sessions in 50 repositories with 20 linked worktrees each, all of it in the
// page cache. And the worktree that each of the sessions is bound to, as a list of sessions tells it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MCP/Tools/MCPRepositoryToolLogic.hpp"
#include "MCP/Tools/MCPWorktreeBindingProbe.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

constexpr int repositoryCount = 50;
constexpr int worktreesPerRepository = 20;
constexpr int sessionsPerRepository = 4;

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// The files as git leaves them.
class Landscape final : public MCPRepositoryReading {
  public:
    Landscape() {
        for (int r = 0; r < repositoryCount; ++r) {
            const auto repository = directory_ / ("repository-" + std::to_string(r));
            const auto git = repository / ".git";
            keep(git / "HEAD", "ref: refs/heads/main\n");
            for (int w = 0; w < worktreesPerRepository; ++w) {
                const auto name = "task-" + std::to_string(w);
                const auto checkout = repository / ".fennimark" / "worktrees" / name;
                const auto entry = git / "worktrees" / name;
                keep(entry / "gitdir", (checkout / ".git").native() + "\n");
                keep(entry / "HEAD", "ref: refs/heads/worktree-" + name + "\n");
                const auto pointer = checkout / ".git";
                writeText(pointer, "gitdir: " + entry.native() + "\n");
                if (w < sessionsPerRepository) {
                    files.push_back(pointer);
                    MCPRepositorySessionOrigin origin;
                    origin.sessionID = UUID::random();
                    origin.title = name;
                    origin.workingDirectory = checkout.native();
                    origins_.push_back(std::move(origin));
                }
            }
        }
    }

    std::vector<MCPRepositorySessionOrigin> sessionOrigins(const UUID&) override { return origins_; }

    /// What has to be read at the least.
    std::vector<std::filesystem::path> files;

  private:
    void keep(const std::filesystem::path& path, const std::string& text) {
        writeText(path, text);
        files.push_back(path);
    }

    TemporaryDirectory directory_;
    std::vector<MCPRepositorySessionOrigin> origins_;
};

Landscape& landscape() {
    static Landscape made;
    return made;
}

void readTheFilesOnce(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& path : landscape().files) {
            auto text = readFile(path, MCPGitLayoutFileSystem::maxFileBytes);
            if (!text) throw std::runtime_error(text.error().message());
            benchmark::DoNotOptimize(text);
        }
    }
}

void worktreeList(benchmark::State& state) {
    MCPCallerIdentity caller;
    caller.workspaceID = UUID{};
    const auto filesystem = MCPGitLayoutFileSystem::live();
    for (auto _ : state) {
        const auto outcome =
            MCPRepositoryToolLogic::call("worktree_list", {}, &caller, &landscape(), filesystem);
        const auto* count = outcome.payload() != nullptr ? outcome.payload()->find("count") : nullptr;
        if (count == nullptr || count->asInt() != repositoryCount * (worktreesPerRepository + 1))
            throw std::runtime_error("not every worktree was told");
    }
}

void bindSessions(benchmark::State& state) {
    const auto filesystem = MCPGitLayoutFileSystem::live();
    const auto origins = landscape().sessionOrigins({});
    for (auto _ : state) {
        const auto once = filesystem.remembering();
        for (const auto& origin : origins) {
            const auto binding = MCPWorktreeBindingProbe::binding(origin.workingDirectory, once.contents);
            if (!binding || !binding->branch) throw std::runtime_error("a session was not bound");
        }
    }
}

BENCHMARK(readTheFilesOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(worktreeList)->Unit(benchmark::kMillisecond);
BENCHMARK(bindSessions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
