// Telling an agent of its repositories, worktrees and sessions, beside only reading the bookkeeping files
// that each answer takes, every file once: 200 sessions in 50 repositories with 20 linked worktrees each, all
// of it in the page cache. What a host asks the kernel of running shells is no part of it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MCP/Tools/MCPRepositoryToolLogic.hpp"
#include "MCP/Tools/MCPSessionToolLogic.hpp"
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
class Landscape final : public MCPRepositoryReading, public MCPSessionReading {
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
                    sessionFiles.insert(sessionFiles.end(), {pointer, entry / "HEAD"});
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

    std::vector<MCPSessionSnapshot> sessions(const UUID& workspaceID) override {
        const auto disk = MCPGitLayoutFileSystem::live();
        std::vector<MCPSessionSnapshot> snapshots;
        for (const auto& origin : origins_) {
            MCPSessionSnapshot snapshot;
            snapshot.id = origin.sessionID;
            snapshot.title = origin.title;
            snapshot.sessionType = "terminal";
            snapshot.workspaceID = workspaceID;
            snapshot.workingDirectory = origin.workingDirectory;
            snapshot.worktree = MCPWorktreeBindingProbe::binding(origin.workingDirectory, disk.contents);
            if (!snapshot.worktree || !snapshot.worktree->branch)
                throw std::runtime_error("a session was not bound");
            snapshots.push_back(std::move(snapshot));
        }
        return snapshots;
    }
    std::optional<MCPSessionSnapshot> session(const UUID&) override { return std::nullopt; }

    /// What has to be read at the least: for all worktrees, and for the sessions.
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> sessionFiles;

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

void readOnce(benchmark::State& state, const std::vector<std::filesystem::path>& files) {
    for (auto _ : state) {
        for (const auto& path : files) {
            auto text = readFile(path, MCPGitLayoutFileSystem::maxFileBytes);
            if (!text) throw std::runtime_error(text.error().message());
            benchmark::DoNotOptimize(text);
        }
    }
}

void readTheFilesOnce(benchmark::State& state) {
    readOnce(state, landscape().files);
}

void readTheSessionsFilesOnce(benchmark::State& state) {
    readOnce(state, landscape().sessionFiles);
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

void sessionList(benchmark::State& state) {
    MCPCallerIdentity caller;
    caller.workspaceID = UUID{};
    for (auto _ : state) {
        const auto outcome = MCPSessionToolLogic::call("session_list", {}, &caller, &landscape());
        const auto* count = outcome.payload() != nullptr ? outcome.payload()->find("count") : nullptr;
        if (count == nullptr || count->asInt() != repositoryCount * sessionsPerRepository)
            throw std::runtime_error("not every session was told");
    }
}

BENCHMARK(readTheFilesOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(worktreeList)->Unit(benchmark::kMillisecond);
BENCHMARK(readTheSessionsFilesOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(sessionList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
