// Opening a canvas's log: reading, verifying and folding its events, beside the same work with the lines
// parsed by nlohmann/json into its DOM and the events built from there; and what the writer's look at a log's
// tail costs, whatever the log's length. All files are in the page cache.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/Events/CanvasEventWriter.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

constexpr std::int64_t eventCount = 100'000;
constexpr std::int64_t shortEventCount = 3;
constexpr std::int64_t elementCount = 5'000;
constexpr const char* canvasID = "plan";

const auto workspace = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

UUID numbered(std::int64_t number) {
    auto id = workspace;
    for (std::size_t i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(number >> (8 * i));
    return id;
}

CanvasElement element(std::int64_t number, std::int64_t revision) {
    CanvasElement element;
    element.id = "k" + std::to_string(number) + "-a3f9";
    element.type = number % 3 == 0 ? "text" : "rectangle";
    element.x = static_cast<double>(number % 100) * 120 + static_cast<double>(revision % 77) * 0.25;
    element.y = static_cast<double>(number / 100) * 80 + static_cast<double>(revision % 31) * 0.5;
    element.width = 160;
    element.height = 90.5;
    element.seed = 1458241 + number;
    element.version = revision;
    element.versionNonce = 901155 + revision * 7;
    element.updated = Milliseconds{1730000050000 + revision};
    if (number % 3 == 0) element.text = "Ship it: step " + std::to_string(number);
    return element;
}

/// A canvas that fills up and is worked on: mostly moves and new elements, some comments, deletions and
/// undos.
std::vector<CanvasEvent> session(std::int64_t count) {
    std::vector<CanvasEvent> events;
    CanvasProjection canvas;
    for (std::int64_t seq = 1; seq <= count; ++seq) {
        CanvasEvent event;
        event.id = {Milliseconds{1730000050000 + seq}, seq};
        event.canvasID = canvasID;
        event.workspaceID = workspace;
        event.actor = {"agent-" + std::to_string(seq % 4), CanvasActorKind::agent, "Ada"};
        event.roleAtTimeOfAction = CanvasRole::editor;
        event.transactionID = numbered(seq);
        event.idempotencyKey = "call-" + std::to_string(seq);
        if (seq > 1) event.parentEventID = events.back().id;
        event.timestampMS = event.id.millis;
        const auto live = static_cast<std::int64_t>(canvas.elements.size());
        const auto at = static_cast<std::size_t>(live > 0 ? seq * 7919 % live : 0);
        const auto remember = [&] {
            event.beforeImages.push_back(CanvasElementBeforeImage::capturing(canvas.elements.shared(at), at));
        };
        if (live == 0 || (seq % 2 == 0 && live < elementCount)) {
            event.payload.value = CanvasEventPayload::ElementsCreated{{element(live, seq)}};
            event.beforeImages.push_back(CanvasElementBeforeImage::ofAbsent(element(live, seq).id));
        } else if (seq % 10 < 4) {
            event.payload.value = CanvasEventPayload::CommentAdded{
                "c" + std::to_string(seq), canvas.elements[at].id, "Shall this stand further to the left?"};
        } else if (seq % 10 < 6) {
            remember();
            if (canvas.elements[at].isDeleted) {
                event.payload.value = CanvasEventPayload::ElementsRestored{{canvas.elements[at].id}};
            } else {
                event.payload.value = CanvasEventPayload::ElementsDeleted{{canvas.elements[at].id}};
            }
        } else if (seq % 50 == 9) {
            event.payload.value = CanvasEventPayload::TransactionUndone{numbered(seq - 1)};
        } else {
            remember();
            event.payload.value =
                CanvasEventPayload::ElementsMutated{{element(static_cast<std::int64_t>(at), seq)}};
        }
        if (!CanvasReducer::apply(event, canvas)) throw std::logic_error("the session does not fold");
        events.push_back(std::move(event));
    }
    return events;
}

/// A store root with a log of that many events, gone again at the end.
class Log {
  public:
    explicit Log(std::int64_t count) {
        std::vector<CanvasEventLine> lines;
        for (const auto& event : session(count)) lines.push_back(CanvasEventLine::encoding(event).value());
        CanvasEventWriter writer(root());
        if (!writer.append(lines, canvasID, workspace)) throw std::runtime_error("cannot write the log");
    }

    [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }
    [[nodiscard]] std::filesystem::path file() const {
        return *CanvasEventLog::url(root(), canvasID, workspace);
    }

  private:
    const TemporaryDirectory root_;
};

const Log& longLog() {
    static const Log log(eventCount);
    return log;
}

const Log& shortLog() {
    static const Log log(shortEventCount);
    return log;
}

// The same events by way of nlohmann's DOM.

using DOM = nlohmann::json;

template <class T>
void take(const DOM& object, const char* key, T& value) {
    if (const auto at = object.find(key); at != object.end() && !at->is_null()) value = at->get<T>();
}
template <class T>
void take(const DOM& object, const char* key, std::optional<T>& value) {
    if (const auto at = object.find(key); at != object.end() && !at->is_null()) value = at->get<T>();
}

CanvasElement elementFrom(const DOM& object) {
    CanvasElement element;
    object.at("id").get_to(element.id);
    object.at("type").get_to(element.type);
    take(object, "x", element.x);
    take(object, "y", element.y);
    take(object, "width", element.width);
    take(object, "height", element.height);
    take(object, "angle", element.angle);
    take(object, "strokeColor", element.strokeColor);
    take(object, "backgroundColor", element.backgroundColor);
    take(object, "fillStyle", element.fillStyle);
    take(object, "strokeWidth", element.strokeWidth);
    take(object, "strokeStyle", element.strokeStyle);
    take(object, "roughness", element.roughness);
    take(object, "opacity", element.opacity);
    take(object, "groupIds", element.groupIDs);
    take(object, "frameId", element.frameID);
    take(object, "link", element.link);
    take(object, "isDeleted", element.isDeleted);
    take(object, "locked", element.locked);
    take(object, "seed", element.seed);
    take(object, "version", element.version);
    take(object, "versionNonce", element.versionNonce);
    take(object, "updated", element.updated.value);
    for (const auto& bound : object.at("boundElements"))
        element.boundElements.push_back({bound.at("id"), bound.at("type")});
    take(object, "text", element.text);
    return element;
}

std::vector<CopyOnWrite<CanvasElement>> elementsFrom(const DOM& list) {
    std::vector<CopyOnWrite<CanvasElement>> elements;
    for (const auto& item : list) elements.emplace_back(elementFrom(item));
    return elements;
}

UUID uuidFrom(const DOM& text) {
    return UUID::parse(text.get_ref<const std::string&>()).value();
}

template <class T>
T wordFrom(const DOM& text) {
    return fromWireWord<T>(text.get_ref<const std::string&>()).value();
}

CanvasEventID idFrom(const DOM& object) {
    return {Milliseconds{object.at("millis").get<std::int64_t>()}, object.at("seq").get<std::int64_t>()};
}

/// The payloads that a session holds.
CanvasEventPayload payloadFrom(const DOM& object) {
    const auto& kind = object.begin().key();
    const auto& fields = object.begin().value();
    if (kind == "elementsCreated")
        return {CanvasEventPayload::ElementsCreated{elementsFrom(fields.at("elements"))}};
    if (kind == "elementsMutated")
        return {CanvasEventPayload::ElementsMutated{elementsFrom(fields.at("elements"))}};
    if (kind == "elementsDeleted") return {CanvasEventPayload::ElementsDeleted{fields.at("elementIDs")}};
    if (kind == "elementsRestored") return {CanvasEventPayload::ElementsRestored{fields.at("elementIDs")}};
    if (kind == "commentAdded") {
        CanvasEventPayload::CommentAdded comment{fields.at("commentID"), {}, fields.at("body")};
        take(fields, "elementID", comment.elementID);
        return {std::move(comment)};
    }
    return {CanvasEventPayload::TransactionUndone{uuidFrom(fields.at("transactionID"))}};
}

CanvasEvent eventFrom(const DOM& object) {
    CanvasEvent event;
    object.at("schemaVersion").get_to(event.schemaVersion);
    event.id = idFrom(object.at("id"));
    object.at("canvasID").get_to(event.canvasID);
    event.workspaceID = uuidFrom(object.at("workspaceID"));
    const auto& actor = object.at("actor");
    event.actor = {actor.at("id"), wordFrom<CanvasActorKind>(actor.at("kind")), actor.at("displayName")};
    event.roleAtTimeOfAction = wordFrom<CanvasRole>(object.at("roleAtTimeOfAction"));
    event.transactionID = uuidFrom(object.at("transactionID"));
    object.at("idempotencyKey").get_to(event.idempotencyKey);
    if (const auto at = object.find("parentEventID"); at != object.end()) event.parentEventID = idFrom(*at);
    event.timestampMS = Milliseconds{object.at("timestampMS").get<std::int64_t>()};
    for (const auto& stored : object.at("beforeImages")) {
        CanvasElementBeforeImage image;
        stored.at("elementID").get_to(image.elementID);
        if (const auto at = stored.find("element"); at != stored.end()) image.element = elementFrom(*at);
        take(stored, "zIndex", image.zIndex);
        event.beforeImages.push_back(std::move(image));
    }
    event.payload = payloadFrom(object.at("payload"));
    return event;
}

CanvasProjection openThroughNlohmann() {
    CanvasProjection canvas;
    std::ifstream file(longLog().file());
    const auto token = CanvasIdentifier::sanitized(canvasID);
    std::optional<std::int64_t> last;
    for (std::string line; std::getline(file, line);) {
        const auto event = eventFrom(DOM::parse(line));
        const bool isVerified =
            event.schemaVersion <= CanvasEvent::currentVersion && event.workspaceID == workspace &&
            (event.canvasID == canvasID || CanvasIdentifier::sanitized(event.canvasID) == token) &&
            (!last || event.id.seq == *last + 1);
        if (!isVerified || !CanvasReducer::applyRecordingIdempotency(event, canvas))
            throw std::logic_error("the log does not verify");
        last = event.id.seq;
    }
    return canvas;
}

CanvasProjection openOurs() {
    CanvasProjection canvas;
    const CanvasEventLogReader reader{longLog().root()};
    const auto outcome = reader.replay(canvasID, workspace, 0, [&](CanvasEvent&& event, std::size_t) {
        return CanvasReducer::applyRecordingIdempotency(event, canvas).has_value();
    });
    if (!outcome || outcome->eventCount() != eventCount) throw std::logic_error("the log does not verify");
    return canvas;
}

/// A line of /proc/self/status, in megabytes.
double memory(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word;) {
        double kilobytes = 0;
        if (word == name + ":" && status >> kilobytes) return kilobytes / 1024;
    }
    return 0;
}

/// What the process grows by at most while it opens the log.
double peakGrowth(CanvasProjection (*open)()) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << 5;
    const auto before = memory("VmRSS");
    benchmark::DoNotOptimize(open());
    return memory("VmHWM") - before;
}

void openLog(benchmark::State& state, CanvasProjection (*open)()) {
    longLog();
    const auto growth = peakGrowth(open);
    for (auto _ : state) benchmark::DoNotOptimize(open());
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(eventCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/event"] =
        static_cast<double>(std::filesystem::file_size(longLog().file())) / static_cast<double>(eventCount);
    state.counters["peak MB"] = growth;
}

void probeTail(benchmark::State& state, const Log& (*log)(), std::int64_t lastSeq) {
    CanvasEventWriter writer(log().root());
    for (auto _ : state) {
        const auto opened = writer.open(canvasID, workspace, {});
        if (!opened || opened->lastSeq != lastSeq) return state.SkipWithError("the log does not open");
        writer.close(canvasID, workspace);
    }
}

BENCHMARK_CAPTURE(openLog, ours, openOurs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openLog, nlohmann, openThroughNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(probeTail, of3Events, shortLog, shortEventCount)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probeTail, of100000Events, longLog, eventCount)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
