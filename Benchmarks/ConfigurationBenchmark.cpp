// Resolving a configuration, and bringing providers' files into line that are so already, beside only reading
// the files it is made of: 300 agents, 300 skills and 100 memory files over five layers, each settings file
// included, all of it in the page cache.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Configuration/FennimarkResolver.hpp"
#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Configuration/ProjectFileSystem.hpp"
#include "Platform/Files.hpp"
#include "Providers/FennimarkProviderMaterializer.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

constexpr int layerCount = 5;
constexpr int agentsPerLayer = 60;
constexpr int skillsPerLayer = 60;
constexpr int memoryFilesPerLayer = 20;

std::string prose(std::size_t bytes) {
    constexpr std::string_view sentence = "Look at the change as a whole before you look at its lines.\n";
    std::string text;
    while (text.size() < bytes) text += sentence;
    return text;
}

std::string agentText(const std::string& name) {
    return "---\nname: " + name +
           "\ndescription: Reviews a change for correctness, and says what it would do instead.\n"
           "tools: Read, Grep, Glob, Bash\nmodel: opus\nskills:\n  - testing\n  - 'style'\n---\n\n" +
           prose(1500);
}

std::string skillText(const std::string& name) {
    return "---\nname: " + name +
           "\ndescription: \"Ships the service: builds, tags and rolls it out.\"\nlicense: MIT\n"
           "allowed-tools: Read Bash(git:*)\nmetadata:\n  author: ada\n  version: \"1.2\"\n---\n\n# "
           "Steps\n\n" +
           prose(2500);
}

std::string settingsText(int layer) {
    std::string text = "{\"layer\":" + std::to_string(layer);
    for (int group = 0; group < 8; ++group) {
        text += ",\"group" + std::to_string(group) + "\":{\"shared\":" + std::to_string(layer);
        for (int i = 0; i < 5; ++i)
            text += ",\"of-" + std::to_string(layer) + '-' + std::to_string(i) + "\":[true,\"x\"]";
        text += '}';
    }
    return text + '}';
}

/// A project four directories deep and a home, gone again at the end.
class Project {
  public:
    Project() {
        std::filesystem::create_directories(root_ / "repo/.git");
        auto directory = root_ / "home";
        for (int layer = 0; layer < layerCount; ++layer) {
            fill(directory / ".fennimark", layer);
            directory = layer == 0 ? root_ / "repo" : directory / ("level" + std::to_string(layer));
            if (layer + 1 < layerCount) cwd_ = directory;
        }
    }

    [[nodiscard]] const Path& cwd() const { return cwd_; }
    [[nodiscard]] Path home() const { return root_ / "home"; }
    [[nodiscard]] Path repository() const { return root_ / "repo"; }
    [[nodiscard]] const std::vector<Path>& files() const { return files_; }

  private:
    void write(const Path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        if (!writeFileAtomically(path, text)) throw std::runtime_error("cannot write " + path.native());
        files_.push_back(path);
    }

    /// The names of agents and skills are all different, so that each has its files to look after; half of
    /// the memory files go by the same name in every layer.
    void fill(const Path& directory, int layer) {
        const auto numbered = [&](const char* word, int i, int count) {
            return word + std::to_string(layer * count + i);
        };
        for (int i = 0; i < agentsPerLayer; ++i) {
            const auto name = numbered("agent", i, agentsPerLayer);
            write(directory / "agents" / (name + ".md"), agentText(name));
        }
        for (int i = 0; i < skillsPerLayer; ++i) {
            const auto name = numbered("skill", i, skillsPerLayer);
            write(directory / "skills" / name / "SKILL.md", skillText(name));
        }
        for (int i = 0; i < memoryFilesPerLayer; ++i)
            write(directory / "memory" /
                      (i % 2 == 0 ? "shared" + std::to_string(i) + ".md"
                                  : numbered("note", i, memoryFilesPerLayer) + ".md"),
                  prose(4000));
        write(directory / "settings.json", settingsText(layer));
    }

    TemporaryDirectory root_;
    Path cwd_;
    std::vector<Path> files_;
};

const Project& project() {
    static const Project instance;
    return instance;
}

void onlyRead(benchmark::State& state) {
    const auto& disk = FennimarkFileSystem::live();
    const auto& files = project().files();
    for (auto _ : state) {
        for (const auto& file : files) benchmark::DoNotOptimize(disk.readFile(file));
    }
    state.counters["files"] = static_cast<double>(project().files().size());
}

void resolve(benchmark::State& state) {
    const FennimarkResolver resolver(FennimarkFileSystem::live(), {.homeDirectory = project().home()});
    const auto config = resolver.resolve(project().cwd());
    if (config.layers.size() != layerCount || !config.diagnostics.empty())
        return state.SkipWithError("the project is not what it should be");
    for (auto _ : state) benchmark::DoNotOptimize(resolver.resolve(project().cwd()));
    state.counters["files"] = static_cast<double>(project().files().size());
}

/// What `tarvo materialize` does when nothing has changed.
void resolvePlanAndFindNothingToWrite(benchmark::State& state) {
    namespace Materializer = FennimarkProviderMaterializer;
    const Materializer::InputRequest request{.cwd = project().cwd(), .homeDirectory = project().home()};
    const auto run = [&] {
        const auto root = RootDirectory::open(project().repository()).value();
        const auto input = Materializer::resolveInput(request, ProjectFileSystem(root));
        return Materializer::materialize(input, {}, "/opt/emit", root);
    };
    run();
    std::size_t inLine = 0;
    for (const auto& outcome : run()) {
        if (!outcome.applied.empty() || !outcome.failed.empty())
            return state.SkipWithError("the second run still finds something to do");
        inLine += outcome.skipped.size();
    }
    for (auto _ : state) benchmark::DoNotOptimize(run());
    state.counters["in line"] = static_cast<double>(inLine);
}

BENCHMARK(onlyRead)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(resolve)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(resolvePlanAndFindNothingToWrite)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
