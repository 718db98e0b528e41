#include "Canvas/CanvasExecutionGovernor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "Platform/FNV1a.hpp"

namespace tarvo {
namespace {

using Envelope = CanvasOperationEnvelope;
using Rejection = CanvasOperationRejection;
using Counts = std::map<std::string, std::int64_t>;

bool isAgent(const CanvasActor& actor) {
    return actor.kind == CanvasActorKind::agent;
}

std::int64_t count(const Counts& of, const std::string& key) {
    const auto at = of.find(key);
    return at != of.end() ? at->second : 0;
}

/// Counts one more. Beyond the limit the lower half of the counts is forgotten, as it tells least: whoever
/// fills the map with keys that are used once loses those, and no one else's.
std::int64_t countOneMore(Counts& in, const std::string& key) {
    const auto counted = ++in[key];
    if (in.size() <= CanvasExecutionGovernor::countLimit) return counted;
    std::vector<std::int64_t> sorted;
    sorted.reserve(in.size());
    for (const auto& [each, value] : in) sorted.push_back(value);
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    auto surplus = sorted.size() / 2;
    std::erase_if(in, [&](const auto& entry) {
        if (entry.first == key || entry.second > *middle || surplus == 0) return false;
        --surplus;
        return true;
    });
    return counted;
}

std::string conflictKey(const std::string& actorID, const std::string& canvasID) {
    return actorID + '\x01' + canvasID;
}

template <class Case>
std::optional<Rejection> rejection(Case reason) {
    return Rejection{std::move(reason)};
}

std::optional<Rejection> sizeRefusal(const CanvasOperationShape& shape, const CanvasExecutionLimits& limits) {
    const auto number = [](std::size_t value) { return static_cast<std::int64_t>(value); };
    if (shape.elementCount > limits.maxElementsPerTransaction) {
        return rejection(
            Rejection::TooManyElements{number(limits.maxElementsPerTransaction), number(shape.elementCount)});
    }
    if (const auto& text = shape.longestText; text && text->bytes > limits.maxTextBytesPerElement) {
        return rejection(Rejection::TextTooLong{text->elementID, number(limits.maxTextBytesPerElement),
                                                number(text->bytes)});
    }
    if (const auto& image = shape.largestAttachment; image && image->bytes > limits.maxAttachmentBytes) {
        return rejection(Rejection::AttachmentTooLarge{image->elementID, number(limits.maxAttachmentBytes),
                                                       number(image->bytes)});
    }
    if (shape.encodedBytes > limits.maxOperationBytes) {
        return rejection(
            Rejection::PayloadTooLarge{number(limits.maxOperationBytes), number(shape.encodedBytes)});
    }
    return std::nullopt;
}

double refilled(const CanvasExecutionGovernor::Bucket& bucket, Milliseconds atMS,
                const CanvasExecutionLimits& limits) {
    const auto elapsed = std::max<std::int64_t>(atMS - bucket.updatedAtMS, 0);
    return std::min(static_cast<double>(limits.rateLimitBurst),
                    bucket.tokens + static_cast<double>(elapsed) / 1000 * limits.rateLimitTokensPerSecond);
}

/// Milliseconds until a whole token is there.
std::int64_t waitFor(double missing, double tokensPerSecond) {
    constexpr auto never = std::numeric_limits<std::int64_t>::max();
    const double wait = std::ceil(missing / tokensPerSecond * 1000);
    return tokensPerSecond > 0 && wait < static_cast<double>(never) ? static_cast<std::int64_t>(wait) : never;
}

}  // namespace

std::optional<CanvasOperationRejection> CanvasExecutionGovernor::admit(
    const CanvasOperationEnvelope& envelope, const CanvasOperationShape& shape,
    const CanvasExecutionScope& scope) {
    const auto& actor = envelope.actor;
    if (auto refusal = sizeRefusal(shape, limits)) return refusal;
    if (isAgent(actor)) {
        if (const auto paused = pausedActors.find(actor.id); paused != pausedActors.end())
            return rejection(Rejection::ActorPaused{actor.id, paused->second});
        if (allAgentsPaused) return rejection(Rejection::ActorPaused{actor.id, CanvasPauseReason::allAgents});
    }
    if (!attempts.empty() && count(attempts, retryKey(envelope, scope)) > limits.maxRetriesPerOperation)
        return rejection(Rejection::TooManyRetries{actor.id, limits.maxRetriesPerOperation});
    if (!isAgent(actor)) return std::nullopt;
    if (count(sessionOperations, actor.id) >= limits.sessionOperationBudget)
        return rejection(Rejection::SessionBudgetExhausted{actor.id, limits.sessionOperationBudget});
    if (auto refusal = spendToken(actor.id, envelope.timestampMS)) return refusal;
    countOneMore(sessionOperations, actor.id);
    return std::nullopt;
}

std::optional<CanvasOperationRejection> CanvasExecutionGovernor::spendToken(const std::string& actorID,
                                                                            Milliseconds atMS) {
    if (buckets.size() >= countLimit) {
        // A full one says no more than none.
        std::erase_if(buckets, [&](const auto& entry) {
            return refilled(entry.second, atMS, limits) >= static_cast<double>(limits.rateLimitBurst);
        });
    }
    const Bucket full{static_cast<double>(limits.rateLimitBurst), atMS};
    auto& bucket = buckets.try_emplace(actorID, full).first->second;
    bucket = {refilled(bucket, atMS, limits), atMS};
    if (bucket.tokens < 1) {
        const auto wait = waitFor(1 - bucket.tokens, limits.rateLimitTokensPerSecond);
        return rejection(Rejection::RateLimited{actorID, wait});
    }
    bucket.tokens -= 1;
    return std::nullopt;
}

void CanvasExecutionGovernor::record(CanvasOutcomeKind outcome, const CanvasOperationEnvelope& envelope,
                                     const CanvasExecutionScope& scope) {
    const auto& actor = envelope.actor;
    if (outcome == CanvasOutcomeKind::applied) {
        if (!consecutiveConflicts.empty()) consecutiveConflicts.erase(conflictKey(actor.id, scope.canvasID));
        if (!attempts.empty()) {
            const auto key = retryKey(envelope, scope);
            attempts.erase(key);
            attemptActors.erase(key);
        }
    } else if (outcome == CanvasOutcomeKind::conflict) {
        const auto key = retryKey(envelope, scope);
        countOneMore(attempts, key);
        attemptActors.insert_or_assign(key, actor.id);
        if (attemptActors.size() > attempts.size())
            std::erase_if(attemptActors, [&](const auto& entry) { return attempts.count(entry.first) == 0; });
        const auto conflicts = countOneMore(consecutiveConflicts, conflictKey(actor.id, scope.canvasID));
        if (conflicts >= limits.conflictLoopThreshold && isAgent(actor))
            pause(actor.id, CanvasPauseReason::conflictLoop, envelope.timestampMS, scope.canvasID);
    }
}

void CanvasExecutionGovernor::pause(const std::string& actorID, CanvasPauseReason reason, Milliseconds atMS,
                                    std::optional<std::string> canvasID) {
    if (!pausedActors.try_emplace(actorID, reason).second) return;
    const bool isLoop = reason == CanvasPauseReason::conflictLoop;
    using Kind = CanvasExecutionNotification::Kind;
    notify({.id = {},
            .kind = isLoop ? Kind::agentPausedByConflictLoop : Kind::agentPaused,
            .actorID = actorID,
            .canvasID = std::move(canvasID),
            .message = isLoop ? "Paused after " + std::to_string(limits.conflictLoopThreshold) +
                                    " consecutive conflicts on one canvas."
                              : "Paused.",
            .timestampMS = atMS});
}

bool CanvasExecutionGovernor::resume(const std::string& actorID, Milliseconds atMS) {
    const auto prefix = conflictKey(actorID, "");
    const auto conflicts = std::erase_if(consecutiveConflicts,
                                         [&](const auto& entry) { return entry.first.starts_with(prefix); });
    const auto retries = std::erase_if(attempts, [&](const auto& entry) {
        const auto whose = attemptActors.find(entry.first);
        return whose != attemptActors.end() && whose->second == actorID;
    });
    std::erase_if(attemptActors, [&](const auto& entry) { return entry.second == actorID; });
    const bool hadAny = conflicts + retries > 0;
    if (pausedActors.erase(actorID) == 0) return hadAny;
    notify({.id = {},
            .kind = CanvasExecutionNotification::Kind::agentResumed,
            .actorID = actorID,
            .canvasID = {},
            .message = "Resumed.",
            .timestampMS = atMS});
    return hadAny;
}

void CanvasExecutionGovernor::pauseAllAgents(Milliseconds atMS) {
    if (std::exchange(allAgentsPaused, true)) return;
    notify({.id = {},
            .kind = CanvasExecutionNotification::Kind::allAgentsPaused,
            .actorID = {},
            .canvasID = {},
            .message = "All agents paused on every canvas.",
            .timestampMS = atMS});
}

bool CanvasExecutionGovernor::resumeAllAgents(Milliseconds atMS) {
    const bool hadAny = !consecutiveConflicts.empty() || !attempts.empty();
    consecutiveConflicts.clear();
    attempts.clear();
    attemptActors.clear();
    if (!std::exchange(allAgentsPaused, false)) return hadAny;
    notify({.id = {},
            .kind = CanvasExecutionNotification::Kind::allAgentsResumed,
            .actorID = {},
            .canvasID = {},
            .message = "All agents resumed.",
            .timestampMS = atMS});
    return hadAny;
}

void CanvasExecutionGovernor::notify(CanvasExecutionNotification notification) {
    // Chained to the one before, so that two of one moment are told apart.
    auto content = notifications.empty() ? std::string() : notifications.back().id;
    for (const auto& part :
         {std::string(wireWord(notification.kind)), notification.actorID.value_or(""),
          notification.canvasID.value_or(""), std::to_string(notification.timestampMS.value)})
        content += '\x01' + part;
    notification.id = FNV1a::hexText(FNV1a::hash64(content));
    notifications.push_back(std::move(notification));
    if (notifications.size() > limits.notificationLimit) notifications.erase(notifications.begin());
}

std::string CanvasExecutionGovernor::retryKey(const CanvasOperationEnvelope& envelope,
                                              const CanvasExecutionScope& scope) {
    auto targets = envelope.operation.targetIDs();
    std::sort(targets.begin(), targets.end());
    auto content = conflictKey(envelope.actor.id, scope.canvasID);
    content += '\x01';
    content += envelope.operation.kind();
    for (const auto& target : targets) content += '\x01' + target;
    return FNV1a::hexText(FNV1a::hash64(content));
}

}  // namespace tarvo
