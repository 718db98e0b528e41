#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Canvas/CanvasPauseReason.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Why an operation was not done.
struct CanvasOperationRejection {
    /// The envelope's workspace is not the canvas's.
    struct WorkspaceMismatch {
        std::optional<UUID> expected;
        std::optional<UUID> actual;
        bool operator==(const WorkspaceMismatch&) const = default;
    };
    /// The actor's role is too low.
    struct Unauthorized {
        std::string actor;
        CanvasRole role = CanvasRole::viewer;
        bool operator==(const Unauthorized&) const = default;
    };
    /// A patch changes nothing.
    struct EmptyPatch {
        std::string id;
        bool operator==(const EmptyPatch&) const = default;
    };
    struct ReasonTooLong {
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const ReasonTooLong&) const = default;
    };
    struct ActorNameInvalid {
        std::string actor;
        bool operator==(const ActorNameInvalid&) const = default;
    };
    struct UnknownElement {
        std::string id;
        bool operator==(const UnknownElement&) const = default;
    };
    struct ElementLocked {
        std::string id;
        bool operator==(const ElementLocked&) const = default;
    };
    /// An id is used twice, or is there already.
    struct DuplicateElement {
        std::string id;
        bool operator==(const DuplicateElement&) const = default;
    };
    /// An arrow would join an element to itself.
    struct SelfConnection {
        std::string id;
        bool operator==(const SelfConnection&) const = default;
    };
    struct NonFiniteGeometry {
        std::string id;
        bool operator==(const NonFiniteGeometry&) const = default;
    };
    /// The id of a group or frame is empty or too long.
    struct InvalidOrganisationID {
        std::string id;
        bool operator==(const InvalidOrganisationID&) const = default;
    };
    /// A group stands twice on one element.
    struct DuplicateGroupID {
        std::string id;
        bool operator==(const DuplicateGroupID&) const = default;
    };
    /// A frame would contain itself.
    struct SelfContainment {
        std::string id;
        bool operator==(const SelfContainment&) const = default;
    };
    struct UnencodableOperation {
        std::string kind;
        bool operator==(const UnencodableOperation&) const = default;
    };
    struct TooManyElements {
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const TooManyElements&) const = default;
    };
    struct PayloadTooLarge {
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const PayloadTooLarge&) const = default;
    };
    struct TextTooLong {
        std::string id;
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const TextTooLong&) const = default;
    };
    struct AttachmentTooLarge {
        std::string id;
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const AttachmentTooLarge&) const = default;
    };
    struct RateLimited {
        std::string actor;
        std::int64_t retryAfterMS = 0;
        bool operator==(const RateLimited&) const = default;
    };
    struct SessionBudgetExhausted {
        std::string actor;
        std::int64_t limit = 0;
        bool operator==(const SessionBudgetExhausted&) const = default;
    };
    struct TooManyRetries {
        std::string actor;
        std::int64_t limit = 0;
        bool operator==(const TooManyRetries&) const = default;
    };
    struct ActorPaused {
        std::string actor;
        CanvasPauseReason reason = CanvasPauseReason::manual;
        bool operator==(const ActorPaused&) const = default;
    };
    /// The operation has no targets.
    struct EmptyOperation {
        bool operator==(const EmptyOperation&) const = default;
    };
    struct ReasonEmpty {
        bool operator==(const ReasonEmpty&) const = default;
    };
    /// The reason holds control characters.
    struct ReasonNotPlainText {
        bool operator==(const ReasonNotPlainText&) const = default;
    };
    using Case = std::variant<WorkspaceMismatch, Unauthorized, EmptyPatch, ReasonTooLong, ActorNameInvalid,
                              UnknownElement, ElementLocked, DuplicateElement, SelfConnection,
                              NonFiniteGeometry, InvalidOrganisationID, DuplicateGroupID, SelfContainment,
                              UnencodableOperation, TooManyElements, PayloadTooLarge, TextTooLong,
                              AttachmentTooLarge, RateLimited, SessionBudgetExhausted, TooManyRetries,
                              ActorPaused, EmptyOperation, ReasonEmpty, ReasonNotPlainText>;

    Case value;

    /// For a model to read: what was wrong, and what to do about it.
    [[nodiscard]] std::string message() const;
    bool operator==(const CanvasOperationRejection&) const = default;
};

}  // namespace tarvo
