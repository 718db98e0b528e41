#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/TaskEnvelope.hpp"

namespace tarvo {

/// The history of one envelope on one thread.
struct A2ATaskRecord {
    struct Transition {
        A2ATaskState state = A2ATaskState::submitted;
        std::optional<std::string> detail{};
        MeshInstant at{};
        bool operator==(const Transition&) const = default;
    };

    UUID threadID{};
    MeshHandle senderHandle{};
    MeshHandle recipientHandle{};
    TaskEnvelope envelope{};
    /// Only grows; begins with the state in which the envelope came.
    std::vector<Transition> transitions{};

    [[nodiscard]] static A2ATaskRecord begin(TaskEnvelope envelope, const UUID& threadID, MeshHandle sender,
                                             MeshHandle recipient, MeshInstant at);
    /// Takes a later version of the envelope. One of another id changes nothing.
    void apply(const TaskEnvelope& later, MeshInstant at);

    /// The task that "tasks/UUID" names.
    [[nodiscard]] static std::optional<UUID> taskID(std::string_view fromResourceName);
    [[nodiscard]] static std::string resourceName(const UUID& taskID);

    /// The protocol's task object. Of the history the last `historyLength` entries, oldest first; all for
    /// nothing or a negative one.
    [[nodiscard]] JSONValue encodedTask(std::optional<std::int64_t> historyLength = std::nullopt) const;

    bool operator==(const A2ATaskRecord&) const = default;
};

template <>
inline constexpr auto wire<A2ATaskRecord::Transition> =
    record(required("state", &A2ATaskRecord::Transition::state),
           absentWhenEmpty("detail", &A2ATaskRecord::Transition::detail),
           required("at", &A2ATaskRecord::Transition::at));
template <>
inline constexpr auto wire<A2ATaskRecord> = record(
    required("threadID", &A2ATaskRecord::threadID), defaulted("senderHandle", &A2ATaskRecord::senderHandle),
    defaulted("recipientHandle", &A2ATaskRecord::recipientHandle),
    required("envelope", &A2ATaskRecord::envelope), defaulted("transitions", &A2ATaskRecord::transitions));

}  // namespace tarvo
