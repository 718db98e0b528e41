#include "Mesh/A2ATaskRecord.hpp"

#include <algorithm>

namespace tarvo {
namespace {

constexpr std::string_view taskNamePrefix = "tasks/";

JSONObject encodedState(A2ATaskState state, const std::optional<std::string>& detail) {
    JSONObject object{{"state", wireWord(state)}};
    if (detail) object.set("detail", *detail);
    return object;
}

JSONValue encodedArtifact(const TaskEnvelope::Artifact& artifact) {
    JSONObject part{{"text", artifact.location}};
    if (artifact.mediaType) part.set("mediaType", *artifact.mediaType);
    return JSONObject{
        {"artifactId", artifact.id.text()}, {"name", artifact.name}, {"parts", JSONArray{std::move(part)}}};
}

JSONValue encodedTransition(const A2ATaskRecord::Transition& transition) {
    auto object = encodedState(transition.state, transition.detail);
    object.set("timestamp", transition.at.text());
    return object;
}

}  // namespace

A2ATaskRecord A2ATaskRecord::begin(TaskEnvelope envelope, const UUID& threadID, MeshHandle sender,
                                   MeshHandle recipient, MeshInstant at) {
    const Transition first{envelope.state, envelope.stateDetail, at};
    return {threadID, std::move(sender), std::move(recipient), std::move(envelope), {first}};
}

void A2ATaskRecord::apply(const TaskEnvelope& later, MeshInstant at) {
    if (later.id != envelope.id) return;
    if (later.state != envelope.state || later.stateDetail != envelope.stateDetail)
        transitions.push_back({later.state, later.stateDetail, at});
    envelope = later;
}

std::optional<UUID> A2ATaskRecord::taskID(std::string_view fromResourceName) {
    if (!fromResourceName.starts_with(taskNamePrefix)) return std::nullopt;
    return UUID::parse(fromResourceName.substr(taskNamePrefix.size()));
}

std::string A2ATaskRecord::resourceName(const UUID& taskID) {
    return std::string(taskNamePrefix) + taskID.text();
}

JSONValue A2ATaskRecord::encodedTask(std::optional<std::int64_t> historyLength) const {
    auto status = encodedState(envelope.state, envelope.stateDetail);
    // A stored record may have lost its history; then nobody knows since when.
    if (!transitions.empty()) status.set("timestamp", transitions.back().at.text());

    JSONArray artifacts;
    for (const auto& artifact : envelope.artifacts) artifacts.push_back(encodedArtifact(artifact));

    auto shown = transitions.size();
    if (historyLength && *historyLength >= 0)
        shown = std::min(shown, static_cast<std::size_t>(*historyLength));
    JSONArray history;
    for (auto i = transitions.size() - shown; i < transitions.size(); ++i)
        history.push_back(encodedTransition(transitions[i]));

    return JSONObject{{"id", envelope.id.text()},
                      {"contextId", envelope.contextID},
                      {"status", std::move(status)},
                      {"artifacts", std::move(artifacts)},
                      {"history", std::move(history)}};
}

}  // namespace tarvo
