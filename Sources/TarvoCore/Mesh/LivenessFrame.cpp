#include "Mesh/LivenessFrame.hpp"

#include <fmt/format.h>

#include <cstddef>

#include "Mesh/A2AExtensionRegistry.hpp"
#include "Platform/UUID.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo::LivenessFrame {
namespace {

constexpr std::size_t maxDetailCharacters = 200;

std::string_view outcomeText(LivenessReason reason) {
    switch (reason) {
        case LivenessReason::turnEnded:
            return " finished its turn.";
        case LivenessReason::exited:
            return " exited before producing a reply.";
        case LivenessReason::quiet:
            return " produced no output within the idle window.";
        case LivenessReason::userStopped:
            return " was stopped.";
        case LivenessReason::errored:
            return " failed.";
        case LivenessReason::awaitingInput:
            return " is waiting for input.";
        case LivenessReason::receiverCancelled:
            return " did not take the thread; it was cancelled.";
    }
    return " failed.";
}

}  // namespace

LivenessExtensionV1 fromProcessExit(const ProcessExit& exit) {
    LivenessExtensionV1 frame;
    frame.source = LivenessSource::processExit;
    frame.exitCode = exit.status;
    frame.observedAt = exit.observedAt;
    frame.peer = exit.peer;
    if (exit.wasCancelled) {
        frame.reason = LivenessReason::userStopped;
        frame.detail = "The run was cancelled before it completed.";
    } else if (exit.wasTimedOut) {
        frame.reason = LivenessReason::quiet;
        frame.detail = "No reply within the per-run wall-clock ceiling.";
    } else if (exit.status != 0) {
        frame.reason = LivenessReason::errored;
        frame.detail = "The CLI exited with a non-zero status.";
    } else if (exit.producedReply) {
        frame.reason = LivenessReason::turnEnded;
    } else {
        frame.reason = LivenessReason::exited;
        frame.detail = "Subprocess terminated before producing a reply.";
    }
    return frame;
}

std::string summary(LivenessReason reason, const MeshHandle& peer) {
    return peer.rawValue() + std::string(outcomeText(reason));
}

std::string render(const LivenessExtensionV1& frame) {
    auto text = fmt::format("{} {}", systemMarker, summary(frame.reason, frame.peer.handle));
    if (frame.source == LivenessSource::peerReport) {
        text += " (unverified — reported by a peer, not observed here)";
    } else if (frame.source == LivenessSource::processExit && frame.exitCode) {
        text += *frame.exitCode == -1 ? " Terminated by signal."
                                      : fmt::format(" Exit status {}.", *frame.exitCode);
    }
    if (frame.detail && !frame.detail->empty()) {
        text += ' ';
        text += prefixOfCharacters(*frame.detail, maxDetailCharacters);
    }
    return text;
}

A2AMessage message(const LivenessExtensionV1& frame, const std::string& contextId) {
    A2AMessage message;
    message.messageId = UUID::random().text();
    message.contextId = contextId;
    message.role = A2ARole::agent;
    message.extensions = {std::string(A2AExtensionRegistry::liveness)};
    message.metadata.set(A2AExtensionRegistry::liveness, frame.encoded());
    return message;
}

}  // namespace tarvo::LivenessFrame
