// Carrying out a plan that finds every file in line, beside merely reading the same files: what a project
// pays for each run that changes nothing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Files.hpp"
#include "Providers/LiveFileSnapshot.hpp"
#include "Providers/MaterializationExecutor.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxBytes = std::size_t{64} << 20;

/// 300 agents, and 300 skills of two files in two directories each.
class Project {
  public:
    Project() {
        std::string name = (fs::temp_directory_path() / "tarvo-benchmark-XXXXXX").native();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
        path_ = name;
        const std::string text = "<!-- fennimark-managed -->\n" + std::string(2000, 'x') + "\n";
        const auto directory = [&](const fs::path& at) {
            plan_.operations.push_back({PlannedFileOperation::CreateDirectory{at}});
        };
        const auto file = [&](const fs::path& at) {
            files_.push_back(at);
            plan_.operations.push_back(
                {PlannedFileOperation::WriteFile{at, text + at.native(), {WriteCondition::NoUserFile{}}}});
        };
        for (int i = 0; i < 300; ++i) {
            const auto number = std::to_string(i);
            const auto skill = path_ / ".agents/skills" / ("skill-" + number);
            file(path_ / ".claude/agents" / ("agent-" + number + ".md"));
            directory(skill);
            directory(skill / "scripts");
            file(skill / "SKILL.md");
            file(skill / "scripts/run.md");
        }
        const auto root = RootDirectory::open(path_).value();
        if (!MaterializationExecutor(root).apply(plan_).failed.empty())
            throw std::runtime_error("cannot fill " + path_.native());
    }
    ~Project() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] const std::vector<fs::path>& files() const { return files_; }
    [[nodiscard]] const MaterializationPlan& plan() const { return plan_; }

  private:
    fs::path path_;
    std::vector<fs::path> files_;
    MaterializationPlan plan_;
};

void readTheFiles(benchmark::State& state) {
    const Project project;
    for (auto _ : state) {
        for (const auto& file : project.files()) benchmark::DoNotOptimize(readOwnFile(file, maxBytes));
    }
}
BENCHMARK(readTheFiles)->Unit(benchmark::kMicrosecond);

void takeTheSnapshot(benchmark::State& state) {
    const Project project;
    const auto root = RootDirectory::open(project.path()).value();
    for (auto _ : state) {
        const LiveFileSnapshot snapshot(root);
        for (const auto& file : project.files()) benchmark::DoNotOptimize(snapshot.readFile(file));
    }
}
BENCHMARK(takeTheSnapshot)->Unit(benchmark::kMicrosecond);

void applyAPlanThatChangesNothing(benchmark::State& state) {
    const Project project;
    const auto root = RootDirectory::open(project.path()).value();
    for (auto _ : state) {
        const auto outcome = MaterializationExecutor(root).apply(project.plan());
        if (outcome.skipped.size() != project.plan().operations.size()) state.SkipWithError("not in line");
    }
}
BENCHMARK(applyAPlanThatChangesNothing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
