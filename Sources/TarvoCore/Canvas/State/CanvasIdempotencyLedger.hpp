#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Canvas/Events/CanvasEventID.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/PersistentTable.hpp"

namespace tarvo {

/// A key that an event used up.
struct CanvasIdempotencyRecord {
    /// The actor whose key it is.
    std::string scope;
    std::string key;
    CanvasEventID eventID;

    bool operator==(const CanvasIdempotencyRecord&) const = default;
};

/// The bounded memory of which idempotency keys already made an event.
struct CanvasIdempotencyLedger {
    static constexpr std::size_t keyLimit = 512;
    /// What is left when the limit is passed.
    static constexpr std::size_t retainedKeyFloor = 384;

    struct RecordKey {
        using Pair = std::pair<std::string_view, std::string_view>;
        static Pair key(const CanvasIdempotencyRecord& record) { return {record.scope, record.key}; }
        static std::uint64_t hash(const Pair& pair) {
            const std::hash<std::string_view> of;
            return of(pair.first) * 31 + of(pair.second);
        }
    };

    /// In the order in which they were noted.
    PersistentTable<CanvasIdempotencyRecord, RecordKey> entries;
    std::int64_t droppedKeyCount = 0;

    /// The event that used the key up; an empty key never did.
    [[nodiscard]] std::optional<CanvasEventID> outcome(std::string_view forKey, std::string_view scope) const;
    /// Notes the key unless it is empty or known: the first event keeps it. Beyond `keyLimit` the oldest go.
    void note(std::string_view key, std::string_view scope, const CanvasEventID& eventID);

    bool operator==(const CanvasIdempotencyLedger&) const = default;
};

template <>
inline constexpr auto wire<CanvasIdempotencyRecord> =
    record(required("scope", &CanvasIdempotencyRecord::scope), required("key", &CanvasIdempotencyRecord::key),
           required("eventID", &CanvasIdempotencyRecord::eventID));
template <>
inline constexpr auto wire<CanvasIdempotencyLedger> =
    record(required("entries", &CanvasIdempotencyLedger::entries),
           required("droppedKeyCount", &CanvasIdempotencyLedger::droppedKeyCount));

/// What an idempotency key says of a request.
struct CanvasIdempotencyDecision {
    /// It was done already, by that event; nothing when it may proceed.
    std::optional<CanvasEventID> duplicateOf;

    bool operator==(const CanvasIdempotencyDecision&) const = default;
};

}  // namespace tarvo
