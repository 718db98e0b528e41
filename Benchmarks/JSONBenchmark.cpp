// The JSON room beside a well-known library, on the same texts: one tool answer as the host gives it, and a
// log of small events as the stores keep them.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "JSON/JSONMembers.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {
namespace {

struct Actor {
    std::string id;
    std::string kind;
    std::string displayName;
};

struct Element {
    std::string id;
    std::string type;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<std::string> text;
    std::vector<std::string> groups;
    bool isLocked = false;
};

struct Event {
    std::int64_t seq = 0;
    std::int64_t atMS = 0;
    std::string eventID;
    Actor actor;
    std::vector<Element> elements;
};

}  // namespace

template <>
inline constexpr auto wire<Actor> = record(required("id", &Actor::id), required("kind", &Actor::kind),
                                           required("displayName", &Actor::displayName));
template <>
inline constexpr auto wire<Element> = record(required("id", &Element::id), required("type", &Element::type),
                                             required("x", &Element::x), required("y", &Element::y),
                                             required("width", &Element::width),
                                             required("height", &Element::height),
                                             defaulted("text", &Element::text),
                                             defaulted("groups", &Element::groups),
                                             defaulted("isLocked", &Element::isLocked));
template <>
inline constexpr auto wire<Event> = record(required("seq", &Event::seq), required("atMS", &Event::atMS),
                                           required("eventID", &Event::eventID),
                                           required("actor", &Event::actor),
                                           required("elements", &Event::elements));

namespace {

void from_json(const nlohmann::json& json, Actor& actor) {
    json.at("id").get_to(actor.id);
    json.at("kind").get_to(actor.kind);
    json.at("displayName").get_to(actor.displayName);
}

void from_json(const nlohmann::json& json, Element& element) {
    json.at("id").get_to(element.id);
    json.at("type").get_to(element.type);
    json.at("x").get_to(element.x);
    json.at("y").get_to(element.y);
    json.at("width").get_to(element.width);
    json.at("height").get_to(element.height);
    if (json.contains("text")) element.text = json["text"].get<std::string>();
    element.groups = json.value("groups", std::vector<std::string>());
    element.isLocked = json.value("isLocked", false);
}

void from_json(const nlohmann::json& json, Event& event) {
    json.at("seq").get_to(event.seq);
    json.at("atMS").get_to(event.atMS);
    json.at("eventID").get_to(event.eventID);
    json.at("actor").get_to(event.actor);
    json.at("elements").get_to(event.elements);
}

template <class JSON>
JSON toJSON(const Event& event) {
    auto elements = JSON::array();
    for (const auto& element : event.elements) {
        JSON json{{"id", element.id},         {"type", element.type},        {"x", element.x},
                  {"y", element.y},           {"width", element.width},      {"height", element.height},
                  {"groups", element.groups}, {"isLocked", element.isLocked}};
        if (element.text) json["text"] = *element.text;
        elements.push_back(std::move(json));
    }
    return {{"seq", event.seq},
            {"atMS", event.atMS},
            {"eventID", event.eventID},
            {"actor",
             {{"id", event.actor.id}, {"kind", event.actor.kind}, {"displayName", event.actor.displayName}}},
            {"elements", std::move(elements)}};
}

Event sampleEvent() {
    Event event{.seq = 90210,
                .atMS = 1'790'000'000'123,
                .eventID = "0198c3a2-7b1e-7c55-9d0e-3f6a1b2c4d5e",
                .actor = {"agent-7", "agent", "Überprüfer"},
                .elements = {}};
    for (int i = 0; i < 6; ++i) {
        event.elements.push_back({.id = "element-" + std::to_string(i),
                                  .type = i % 2 == 0 ? "rectangle" : "arrow",
                                  .x = 120.5 + i,
                                  .y = 80,
                                  .width = 320.25,
                                  .height = 1.0 / (i + 3),
                                  .text = "Release plan, step \"" + std::to_string(i) + "\"\n",
                                  .groups = {"plan", "row-" + std::to_string(i)}});
    }
    return event;
}

/// As our stores write it.
const std::string& sortedText() {
    static const std::string text = encodeJSON(sampleEvent());
    return text;
}

/// As a program writes it that keeps its members in the order of their declaration.
const std::string& unsortedText() {
    static const std::string text = toJSON<nlohmann::ordered_json>(sampleEvent()).dump();
    return text;
}

template <class Body>
void measure(benchmark::State& state, const std::string& text, Body body) {
    for (auto _ : state) benchmark::DoNotOptimize(body(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void ParseToValue(benchmark::State& state) {
    measure(state, sortedText(), [](const auto& text) { return JSONValue::parse(text); });
}
void ParseToValueBaseline(benchmark::State& state) {
    measure(state, sortedText(), [](const auto& text) { return nlohmann::json::parse(text); });
}
void DecodeRecord(benchmark::State& state) {
    measure(state, sortedText(), [](const auto& text) { return decodeJSON<Event>(text); });
}
void DecodeRecordUnsorted(benchmark::State& state) {
    measure(state, unsortedText(), [](const auto& text) { return decodeJSON<Event>(text); });
}
void DecodeRecordBaseline(benchmark::State& state) {
    measure(state, sortedText(),
            [](const auto& text) { return nlohmann::json::parse(text).template get<Event>(); });
}
void SortText(benchmark::State& state) {
    measure(state, unsortedText(), [](const auto& text) { return sortedJSON(text); });
}
void SortTextInOrder(benchmark::State& state) {
    measure(state, sortedText(), [](const auto& text) { return sortedJSON(text); });
}
void SortTextBaseline(benchmark::State& state) {
    measure(state, unsortedText(), [](const auto& text) { return nlohmann::json::parse(text).dump(); });
}
void EncodeRecord(benchmark::State& state) {
    measure(state, sortedText(), [event = sampleEvent()](const auto&) { return encodeJSON(event); });
}
void EncodeRecordBaseline(benchmark::State& state) {
    measure(state, sortedText(),
            [event = sampleEvent()](const auto&) { return toJSON<nlohmann::json>(event).dump(); });
}

BENCHMARK(ParseToValue);
BENCHMARK(ParseToValueBaseline);
BENCHMARK(DecodeRecord);
BENCHMARK(DecodeRecordUnsorted);
BENCHMARK(DecodeRecordBaseline);
BENCHMARK(SortText);
BENCHMARK(SortTextInOrder);
BENCHMARK(SortTextBaseline);
BENCHMARK(EncodeRecord);
BENCHMARK(EncodeRecordBaseline);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
