#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshActorType.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/MeshInstant.hpp"

namespace tarvo {

enum class LivenessReason {
    turnEnded,
    exited,
    quiet,
    userStopped,
    errored,
    awaitingInput,
    receiverCancelled,
};
template <>
inline constexpr auto wire<LivenessReason> =
    words<LivenessReason>({{LivenessReason::turnEnded, "turn-ended"},
                           {LivenessReason::exited, "exited"},
                           {LivenessReason::quiet, "quiet"},
                           {LivenessReason::userStopped, "user-stopped"},
                           {LivenessReason::errored, "errored"},
                           {LivenessReason::awaitingInput, "awaiting-input"},
                           {LivenessReason::receiverCancelled, "receiver-cancelled"}});

/// Who saw it.
enum class LivenessSource { providerHook, processExit, scheduler, peerReport };
template <>
inline constexpr auto wire<LivenessSource> =
    words<LivenessSource>({{LivenessSource::providerHook, "provider-hook"},
                           {LivenessSource::processExit, "process-exit"},
                           {LivenessSource::scheduler, "scheduler"},
                           {LivenessSource::peerReport, "peer-report"}});

struct LivenessPeer {
    MeshHandle handle{};
    MeshActorType actorType = MeshActorType::cliWorker;
    std::optional<std::string> ref{};
    bool operator==(const LivenessPeer&) const = default;
};
template <>
inline constexpr auto wire<LivenessPeer> = record(required("handle", &LivenessPeer::handle),
                                                  required("actorType", &LivenessPeer::actorType),
                                                  absentWhenEmpty("ref", &LivenessPeer::ref));

/// That a peer's turn came to an end or stalls, and why.
struct LivenessExtensionV1 {
    LivenessReason reason = LivenessReason::turnEnded;
    MeshInstant observedAt{};
    LivenessPeer peer{};
    LivenessSource source = LivenessSource::scheduler;
    std::optional<std::string> detail{};
    std::optional<std::int64_t> exitCode{};

    [[nodiscard]] JSONValue encoded() const { return encodeJSONValue(*this); }
    bool operator==(const LivenessExtensionV1&) const = default;
};
template <>
inline constexpr auto wire<LivenessExtensionV1> = record(
    required("reason", &LivenessExtensionV1::reason),
    required("observedAt", &LivenessExtensionV1::observedAt), required("peer", &LivenessExtensionV1::peer),
    required("source", &LivenessExtensionV1::source), absentWhenEmpty("detail", &LivenessExtensionV1::detail),
    absentWhenEmpty("exitCode", &LivenessExtensionV1::exitCode));

}  // namespace tarvo
