// Changing a canvas: one submission of one element with all its checks, encoded, appended and folded, beside
// SQLite (WAL, synchronous NORMAL) inserting the same bytes as one row a transaction; a burst of edits with
// and without the portable file being written meanwhile; and asking for a region of a large scene beside
// encoding all of it. All files are in the page cache.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasStore.hpp"
#include "Platform/FileDescriptor.hpp"
#include "TarvoHost/CanvasAnswers.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

const CanvasActor owner{"user", CanvasActorKind::human, "Ada"};
const CanvasActor agent{"agent-1", CanvasActorKind::agent, "Codex"};

std::string name(std::int64_t number) {
    return "k" + std::to_string(number) + "-a3f9";
}

CanvasElement element(std::int64_t number) {
    CanvasElement element;
    element.id = name(number);
    element.type = "rectangle";
    element.x = static_cast<double>(number % 100) * 200;
    element.y = static_cast<double>(number / 100) * 120;
    element.width = 160;
    element.height = 90.5;
    element.seed = 1458241 + number;
    return element;
}

CanvasExecutionLimits withoutEnd() {
    CanvasExecutionLimits limits;
    limits.rateLimitBurst = std::int64_t{1} << 50;
    limits.sessionOperationBudget = std::int64_t{1} << 50;
    return limits;
}

/// A canvas of that many elements on which an agent moves one after the other. The limits on its pace are out
/// of reach; everything else about it is as the host has it.
class Drawing {
  public:
    explicit Drawing(std::int64_t elementCount, CanvasStore::Options options = {})
        : files(folder.path()), store(files, clock, options), elementCount_(elementCount) {
        std::vector<CanvasPlannedEvent> events;
        events.push_back({{CanvasEventPayload::RoleAssigned{agent.id, CanvasRole::editor}}, "grant"});
        for (std::int64_t at = 0; at < elementCount; at += 500) {
            CanvasEventPayload::ElementsCreated created;
            for (auto i = at; i < std::min(at + 500, elementCount); ++i)
                created.elements.emplace_back(element(i));
            events.push_back({{std::move(created)}, "fill-" + std::to_string(at)});
        }
        if (!store.record(address, std::move(events), owner, {})) throw std::runtime_error("cannot fill");
        revision_ = store.projection(address)->upToSeq;
        store.flush();
    }

    void move() {
        ++moves_;
        CanvasElementPatch patch;
        patch.id = name(moves_ * 7919 % elementCount_);
        patch.x = static_cast<double>(moves_ % 1000) * 0.5;
        patch.y = static_cast<double>(moves_ % 777);
        const auto outcome = store.submit(address, {.operation = {CanvasOperation::UpdateElements{{patch}}},
                                                    .actor = agent,
                                                    .expectedRevision = revision_,
                                                    .reason = "make room for the new column",
                                                    .actorWorkspaceID = address.workspaceID,
                                                    .governor = &governor_,
                                                    .idempotencyKey = "call-" + std::to_string(moves_)});
        const auto* applied = outcome ? std::get_if<CanvasApplyOutcome::Applied>(&outcome->value) : nullptr;
        if (applied == nullptr) throw std::runtime_error("the move was refused");
        revision_ = applied->state.revision;
    }
    /// The newest line of the log.
    [[nodiscard]] std::string lastLine() {
        const auto event = store.recentEvents(address, 1)->back();
        return CanvasEventLine::encoding(event)->bytes + "\n";
    }
    [[nodiscard]] std::filesystem::path directory() const {
        return folder.path() / address.workspaceID.text();
    }

    const TemporaryDirectory folder;
    const SystemClock clock;
    CanvasFileStore files;
    CanvasStore store;
    const CanvasAddress address{"plan", *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e")};

  private:
    const std::int64_t elementCount_;
    CanvasGovernorDesk governor_{withoutEnd()};
    std::int64_t revision_ = 0;
    std::int64_t moves_ = 0;
};

/// Counts how often a file was put into a directory under that name.
class Arrivals {
  public:
    Arrivals(const std::filesystem::path& directory, std::string name)
        : name_(std::move(name)), events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Both ends of a move: events that look the same one after the other would be told once.
        if (::inotify_add_watch(events_.number(), directory.c_str(), IN_MOVE) < 0)
            throw std::runtime_error("cannot watch " + directory.string());
    }

    [[nodiscard]] int count() {
        alignas(inotify_event) std::array<char, 8192> buffer{};
        for (ssize_t got = 0; (got = ::read(events_.number(), buffer.data(), buffer.size())) > 0;) {
            for (const char* at = buffer.data(); at < buffer.data() + got;) {
                const auto& event = *reinterpret_cast<const inotify_event*>(at);
                if ((event.mask & IN_MOVED_TO) != 0 && std::string_view(event.name) == name_) ++count_;
                at += sizeof(inotify_event) + event.len;
            }
        }
        return count_;
    }

  private:
    const std::string name_;
    const FileDescriptor events_;
    int count_ = 0;
};

void submitOne(benchmark::State& state) {
    Drawing drawing(state.range(0));
    drawing.move();
    state.counters["bytes"] = static_cast<double>(drawing.lastLine().size());
    for (auto _ : state) drawing.move();
}

/// What SQLite's calls answer when all is well.
void must(int answer, int expected) {
    if (answer != expected) throw std::runtime_error("SQLite answers " + std::to_string(answer));
}

void insertOneRow(benchmark::State& state) {
    std::string line;
    {
        Drawing drawing(100);
        drawing.move();
        line = drawing.lastLine();
    }
    const TemporaryDirectory folder;
    sqlite3* database = nullptr;
    must(sqlite3_open((folder.path() / "log.sqlite").c_str(), &database), SQLITE_OK);
    for (const auto* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                            "CREATE TABLE log(seq INTEGER PRIMARY KEY, line TEXT NOT NULL)"})
        must(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    must(sqlite3_prepare_v2(database, "INSERT INTO log(line) VALUES(?)", -1, &insert, nullptr), SQLITE_OK);
    state.counters["bytes"] = static_cast<double>(line.size());
    for (auto _ : state) {
        must(sqlite3_bind_text(insert, 1, line.data(), static_cast<int>(line.size()), SQLITE_STATIC),
             SQLITE_OK);
        must(sqlite3_step(insert), SQLITE_DONE);
        must(sqlite3_reset(insert), SQLITE_OK);
    }
    sqlite3_finalize(insert);
    sqlite3_close(database);
}

/// 1,000 edits of a scene of 10,000 elements and everything that follows from them. The slowest edit tells
/// whether one waited for a file that was being written.
void burst(benchmark::State& state, bool writesPortableFile) {
    constexpr int edits = 1000;
    Drawing drawing(10'000,
                    {.derivationDelay = std::chrono::milliseconds(5), .derivesByItself = writesPortableFile});
    Arrivals written(drawing.directory(), "plan.excalidraw");
    double slowest = 0;
    for (auto _ : state) {
        for (int i = 0; i < edits; ++i) {
            const auto before = std::chrono::steady_clock::now();
            drawing.move();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - before;
            slowest = std::max(slowest, took.count());
        }
        drawing.store.flush();
    }
    state.counters["slowest us"] = slowest;
    state.counters["files/burst"] =
        static_cast<double>(written.count()) / static_cast<double>(state.iterations());
}

void queryRegion(benchmark::State& state) {
    Drawing drawing(10'000);
    const auto canvas = *drawing.store.state(drawing.address);
    for (auto _ : state) {
        JSONObject answer;
        CanvasAnswers::setPage(answer, canvas.document.elementsIn({0, 0, 2000, 1200}), {});
        benchmark::DoNotOptimize(JSONValue(std::move(answer)).serialized());
    }
}

void encodeScene(benchmark::State& state) {
    Drawing drawing(10'000);
    const auto canvas = *drawing.store.state(drawing.address);
    for (auto _ : state) benchmark::DoNotOptimize(canvas.document.encoded());
}

BENCHMARK(submitOne)->Arg(100)->Arg(10'000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(insertOneRow)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(burst, writingThePortableFile, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(burst, without, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(queryRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(encodeScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
